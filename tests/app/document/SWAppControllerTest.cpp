/*
 * Tests the application controller against the shared platform services: user defaults, colour
 * panel, pasteboard, alerts, sheets, notifications, document controller and the captured program
 * arguments. setArguments replaces the captured command line so argument-driven behaviour can be
 * checked, and TearDown restores the arguments, the alert responder and the modifier flags.
 * TearDown also closes every document so shared state does not leak between tests. Messages
 * written to stderr are counted with StderrCapture, and alerts are answered in code through the
 * test responder.
 */
#include "SWAppController.h"
#include "SWDocument.h"
#include "SWImageDataSource.h"

#include "StderrCapture.h"
#include "TestMain.h"

#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/ColorPanel.h"
#include "platform/appkit/DocumentController.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Sheet.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ModifierFlags.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageFileLoader.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>

#include "platform/appkit/ActionRouter.h"
#include <gtest/gtest.h>

namespace {
// Converts the list to local 8-bit strings and passes the captured arguments as argc/argv. The
// byte arrays stay alive in bytes while argv points into them.
void setArguments(const QStringList& arguments)
{
    QList<QByteArray> bytes;
    for (const QString& a : arguments)
        bytes << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    platform::Bundle::captureArguments(int(argv.size()), argv.data());
}

class SWAppControllerTest : public ::testing::Test {
protected:
    // Closing the last document must not quit the application, because tests open and close
    // documents.
    void SetUp() override { platform::DocumentController::shared().setQuitsWhenLastDocumentCloses(false); }
    void TearDown() override
    {
        setArguments({QStringLiteral("tests_app")});
        platform::Alert::setTestResponder({});
        platform::Application::setModifierFlagsForTesting(std::nullopt);
        // Closes all documents, then delivers pending deferred deletes so objects queued with
        // deleteLater are gone before the next test.
        platform::DocumentController::shared().closeAllDocuments();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
} // namespace

TEST_F(SWAppControllerTest, InitRegistersTheEditorsDefaultsAndPreparesTheColourPanel)
{
    // Constructing the controller registers the defaults checked below.
    SWAppController controller;
    const QVariantMap registered = platform::UserDefaults::standard().registeredDefaults();
    EXPECT_EQ(registered.value(QStringLiteral("HorizontalSize")).toInt(), 640);
    EXPECT_EQ(registered.value(QStringLiteral("VerticalSize")).toInt(), 480);
    EXPECT_EQ(registered.value(QStringLiteral("UndoLevels")).toInt(), 128);
    EXPECT_EQ(registered.value(QStringLiteral("FileType")).toString(), QStringLiteral("PNG"));
    EXPECT_TRUE(registered.value(QStringLiteral("AllowAntialias")).toBool());
    // The recorded document size is registered as the string "{400, 300}", not as a number pair.
    EXPECT_EQ(registered.value(QStringLiteral("SWDocumentRecordedSize")).toString(), QStringLiteral("{400, 300}"));

    auto& panel = platform::ColorPanel::shared();
    EXPECT_TRUE(panel.showsAlpha());
    EXPECT_EQ(panel.mode(), int(platform::ColorPanel::CrayonMode));
    // Continuous mode is turned on so the launch call can be seen turning it off.
    panel.setContinuous(true);
    controller.applicationWillFinishLaunching();
    EXPECT_FALSE(panel.isContinuous());
    // Only the length of the secret is checked: 36 characters.
    EXPECT_EQ(SWAppController::applicationSecret().size(), 36);
}

TEST_F(SWAppControllerTest, TestModeNeedsTheExactSwitchAndIsLoggedAtEveryQuestion)
{
    SWAppController controller;
    struct Case {
        QStringList arguments;
        bool testMode;
    } cases[] = {
        {{"velumo", "-VLCheckUpdatesInTestMode"}, true},
        {{"velumo", "picture.png", "-VLCheckUpdatesInTestMode"}, true},
        {{"velumo", "--VLCheckUpdatesInTestMode"}, false},
        {{"velumo", "-VLCheckUpdatesInTestModeX"}, false},
        {{"velumo"}, false},
    };
    for (const Case& c : cases) {
        setArguments(c.arguments);
        StderrCapture log;
        EXPECT_EQ(controller.isUpdaterInTestMode(nullptr), c.testMode) << c.arguments.join(' ').toStdString();
        // The question is asked twice so the log count shows that each call logs, not just the
        // first.
        EXPECT_EQ(controller.isUpdaterInTestMode(nullptr), c.testMode);
        EXPECT_EQ(log.count(QStringLiteral("Velumo: Detected Check Updates In Test Mode!")), c.testMode ? 2 : 0);
    }
    // The first argument and the switch are dropped. The other arguments are kept whole, even with
    // a space in them.
    EXPECT_EQ(SWAppController::filesInArguments({"velumo", "-VLCheckUpdatesInTestMode", "a.png", "b c.jpg"}),
              (QStringList{"a.png", "b c.jpg"}));
}

TEST_F(SWAppControllerTest, OpenedLinksShorterThan125CharactersAreReported)
{
    SWAppController controller;
    struct Case {
        int length;
        bool reported;
    } cases[] = {{0, false}, {1, true}, {124, true}, {125, false}};
    for (const Case& c : cases) {
        StderrCapture log;
        platform::NotificationCenter::defaultCenter().post(QStringLiteral("VantrellNotificationOpeningURL"), nullptr,
                                                           {}, QString(c.length, QLatin1Char('u')));
        EXPECT_EQ(log.count(QStringLiteral("trackEvent:withProperties: Opening URL")), c.reported ? 1 : 0)
            << c.length;
    }
}

TEST_F(SWAppControllerTest, NewFromClipboardNeedsAReadablePicture)
{
    SWAppController controller;
    auto& pb = platform::Pasteboard::general();
    auto& documents = platform::DocumentController::shared();
    platform::MenuItem item(QStringLiteral("New from Clipboard"), QStringLiteral("newFromClipboard:"));
    platform::MenuItem other(QStringLiteral("Quit"), QStringLiteral("quit:"));
    // Items other than New from Clipboard are always enabled.
    EXPECT_TRUE(controller.validateMenuItem(&other));

    pb.writeText(QStringLiteral("only text"));
    // Plain text is not a picture, so the item is disabled.
    EXPECT_FALSE(controller.validateMenuItem(&item));

    // Announced as a picture but unreadable: the item only asks for the
    // type, so it is enabled; choosing it beeps and makes no document.
    pb.setData(QByteArray("GIF89a broken"), QStringLiteral("image/gif"));
    EXPECT_TRUE(controller.validateMenuItem(&item));
    const int beeps = platform::Beep::count();
    const int before = documents.documents().size();
    // The bytes cannot be decoded, so the command beeps once and the document count stays the
    // same.
    controller.newFromClipboard();
    EXPECT_EQ(platform::Beep::count(), beeps + 1);
    EXPECT_EQ(documents.documents().size(), before);

    QImage picture(21, 13, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    pb.writeImage(picture);
    EXPECT_TRUE(controller.validateMenuItem(&item));
    controller.newFromClipboard();
    ASSERT_EQ(documents.documents().size(), before + 1);
    auto* document = static_cast<SWDocument*>(documents.documents().last());
    // The new document takes the clipboard picture's 21 × 13 size and the default file type, and
    // it has a window.
    EXPECT_EQ(document->dataSource()->canvasSize(), QSizeF(21, 13));
    EXPECT_EQ(document->fileType(), documents.defaultType());
    EXPECT_NE(document->window(), nullptr);
    pb.clearContents();
}

namespace {
// Clipboard content that counts how often its bytes are fetched.
class CountingMimeData : public QMimeData {
public:
    // Mutable because retrieveData is const. Each fetch of the content's bytes adds one.
    mutable int fetches = 0;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        ++fetches;
        return QMimeData::retrieveData(mimeType, type);
    }
};
} // namespace

TEST_F(SWAppControllerTest, AKeyPressValidatesNewFromClipboardWithoutDecodingThePicture)
{
    SWAppController controller;
    // A 4000 × 3000 PNG is placed on the clipboard, so any decoding during validation would show
    // as a fetch.
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(big.save(&buffer, "PNG"));
    auto* content = new CountingMimeData;
    content->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(content);
    // QClipboard takes ownership of the mime data. This checks that it keeps the same object, so
    // the fetch count refers to what is on the clipboard.
    ASSERT_EQ(QGuiApplication::clipboard()->mimeData(), content);

    QMainWindow window;
    auto* bar = new QMenuBar(&window);
    window.setMenuBar(bar);
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    auto* item = new platform::MenuItem(QStringLiteral("New from Clipboard"), QStringLiteral("newFromClipboard:"), {}, file);
    // The item starts disabled so that validation enabling it can be seen.
    item->setEnabled(false);
    file->addAction(item);
    // The action router watches the menu bar, and a key press is what makes it validate the menu
    // items.
    platform::ActionRouter::shared().watch(bar);
    auto* central = new QWidget(&window);
    central->setFocusPolicy(Qt::StrongFocus);
    window.setCentralWidget(central);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    central->setFocus();

    // Fetches made while setting up the clipboard are not counted.
    content->fetches = 0;
    QTest::keyClick(central, Qt::Key_A);
    EXPECT_TRUE(item->isEnabled()) << "the key press validated the menus";
    EXPECT_EQ(content->fetches, 0) << "validation read the picture's bytes";
    QGuiApplication::clipboard()->clear();
}

TEST_F(SWAppControllerTest, AboutWithShiftAndCtrlShowsTheDebuggingInformation)
{
    SWAppController controller;
    // x.png is included so the arguments piece of the report can be checked for it.
    setArguments({QStringLiteral("velumo"), QStringLiteral("x.png")});
    QStringList messages;
    QString information;
    // Each alert is answered with its first button. Every message text is recorded, and only the
    // last informative text is kept.
    platform::Alert::setTestResponder([&](const platform::Alert& alert) {
        messages << alert.messageText();
        information = alert.informativeText();
        return int(platform::Alert::FirstButton);
    });
    using platform::ModifierFlags::Command;
    using platform::ModifierFlags::Control;
    using platform::ModifierFlags::Option;
    using platform::ModifierFlags::Shift;
    // Ctrl is Command in the flags; Shift with Super alone is the desktop's.
    for (uint32_t flags : {Shift | Command, Shift | Control | Option | Command}) {
        platform::Application::setModifierFlagsForTesting(flags);
        StderrCapture log;
        controller.aboutMenuItemDidClick();
        // Each open logs the build line exactly once.
        EXPECT_EQ(log.count(QStringLiteral("App Build Info:[Velumo - ")), 1);
    }
    ASSERT_EQ(messages, (QStringList{QStringLiteral("Debugging Information."), QStringLiteral("Debugging Information.")}));
    // The informative text is nine pieces, each ending in a blank line, so splitting gives ten
    // pieces with the last one empty.
    const QStringList pieces = information.split(QStringLiteral("\n\n"));
    ASSERT_EQ(pieces.size(), 10); // nine pieces, each followed by two line breaks
    EXPECT_TRUE(pieces[1].startsWith(QStringLiteral("{VTRFoundation Info: VTRFoundationFrameworkInternalVersion = 10.2.18")));
    EXPECT_EQ(pieces[2], QStringLiteral("{VTRUI Info: VTRUIFrameworkInternalVersion = 11.1.53}"));
    EXPECT_TRUE(pieces[3].startsWith(QStringLiteral("MSAppCenter installId:{")));
    EXPECT_EQ(pieces[5], QStringLiteral("Upload Tag:{upload-10.b}"));
    EXPECT_EQ(pieces[6], SWAppController::buildLine());
    // The arguments lack the test-mode switch, so the report shows 0.
    EXPECT_EQ(pieces[7], QStringLiteral("App Argument of CheckUpdatesInTestMode: 0"));
    EXPECT_TRUE(pieces[8].startsWith(QStringLiteral("App Arguments:{")));
    EXPECT_TRUE(pieces[8].contains(QStringLiteral("x.png")));
    EXPECT_TRUE(pieces[9].isEmpty());
}

TEST_F(SWAppControllerTest, KillTheSheetClosesOnlyTheNewSizeSheet)
{
    SWAppController controller;
    QMainWindow window;
    window.show();
    QDialog sizeSheet;
    // Only a sheet whose windowControllerClass property names the new-size controller counts as
    // the new-size sheet.
    sizeSheet.setProperty("windowControllerClass", QStringLiteral("SWSizeWindowController"));
    QDialog otherSheet;
    int sizeResult = -1;
    platform::Sheet::begin(&sizeSheet, &window, [&sizeResult](int r) { sizeResult = r; });
    // A second sheet with no handler must survive killTheSheet.
    platform::Sheet::begin(&otherSheet, &window, nullptr);
    ASSERT_EQ(platform::Sheet::openSheets().size(), 2);
    controller.killTheSheet();
    EXPECT_FALSE(sizeSheet.isVisible());
    // The closed sheet's handler receives QDialog::Rejected.
    EXPECT_EQ(sizeResult, int(QDialog::Rejected));
    EXPECT_TRUE(otherSheet.isVisible());
    // The other sheet is closed here by rejecting it.
    otherSheet.reject();
    sizeSheet.setParent(nullptr);
    otherSheet.setParent(nullptr);
}

// The first file named at start-up is read ahead for its document; one that
// no document took (the file was refused) is not kept reading. The user is
// told over the first window that shows, not before it (a window shown
// after the message would bury it).
TEST_F(SWAppControllerTest, TheFirstFileNamedIsReadAheadAndWhatNoDocumentTookIsDropped)
{
    SWAppController controller;
    QStringList told;
    platform::Alert::setTestResponder([&told](const platform::Alert& alert) {
        told << alert.messageText();
        return 0;
    });
    const QString refused = testDataPath(QStringLiteral("images/not-a-picture.png"));
    // Both files are read ahead, but only the first, the refused file, is then opened.
    SWAppController::readFilesAhead({refused, testDataPath(QStringLiteral("images/two-pixels-144dpi.png"))});
    controller.openFiles({refused});
    // The refused file made no document, so its read-ahead was dropped and nothing can be taken
    // for it.
    EXPECT_EQ(platform::ImageFileLoader::takeReadAhead(refused), nullptr);
    EXPECT_TRUE(platform::DocumentController::shared().documents().isEmpty());
    // The alert waits until a window is shown, and shows over that window.
    EXPECT_TRUE(told.isEmpty()) << "no window to tell it over yet";
    platform::DocumentController::shared().openUntitledDocumentAndDisplay(true);
    // Showing an untitled document's window delivers the single waiting message.
    EXPECT_EQ(told.size(), 1);
}
