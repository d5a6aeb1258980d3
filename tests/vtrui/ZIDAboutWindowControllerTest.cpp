/*
 * Google Test cases for the about-window controller, built on a fixture that points the resource
 * folder at a temporary directory holding program credits, acknowledgments and library folders.
 * Tests reach widgets through the controller's accessors or by object name with findChild. Outside
 * effects are intercepted: UrlRecorder takes the URLs the desktop would open, and gtest's stderr
 * capture takes the error lines. Some tests show the window and close it at the end; others only
 * call window() to build it.
 */
#include "VTRUITestSupport.h"
#include "ZIDAboutWindowController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Parent folders are created first. ASSERT_TRUE inside a void helper returns only from this
// function, so a failed open leaves the calling test running with the file missing.
void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// A resource folder with the program's credits and acknowledgments and three
// library folders (one without credits) plus a stray file.
class AboutWindowTest : public ::testing::Test {
protected:
    // Declaration order matters. folder exists and VELUMO_SHARE_DIR points at it before controller
    // is created, but the files are written afterwards in this body. These tests therefore rely on
    // the controller reading the folder after creation.
    AboutWindowTest()
        : resources(folder.path())
    {
        writeFile(folder.filePath("Credits.html"), "<p>Main credits</p>");
        writeFile(folder.filePath("Acknowledgments.html"), "<p>Thanks</p>");
        // Gamma is written before Alpha, so the Alpha-then-Gamma order expected below does not
        // follow writing order.
        writeFile(folder.filePath("Frameworks/Gamma/Credits.html"), "<p>Gamma <b>credits</b></p>");
        // Alpha carries its own green colour, which the colour tests look for.
        writeFile(folder.filePath("Frameworks/Alpha/Credits.html"), "<p style=\"color:#00ff00\">Alpha credits</p>");
        // Beta has no Credits.html and notes.txt is a plain file; neither adds credits.
        QDir().mkpath(folder.filePath("Frameworks/Beta"));
        writeFile(folder.filePath("Frameworks/notes.txt"), "not a library");
    }

    // This copies the cached display credits into a fresh document and returns the foreground
    // colour at the first match of word.
    QColor foregroundOfFirstCharacterOf(const QString& word)
    {
        QTextDocument document;
        QTextCursor(&document).insertFragment(controller->cachedAppCreditsForDisplay());
        QTextCursor found = document.find(word);
        return found.charFormat().foreground().color();
    }

    QTemporaryDir folder;
    ResourceFolderOverride resources;
    std::unique_ptr<ZIDAboutWindowController> controller = ZIDAboutWindowController::createInstance();
};

// methods is the bit mask respondedMethods reports, and calls records which delegate methods
// actually ran.
struct RecordingDelegate : ZIDAboutWindowControllerDelegate {
    unsigned methods = 0;
    QStringList calls;
    unsigned respondedMethods() const override { return methods; }
    void aboutWindowControllerVisitWebsiteButtonDidClick(ZIDAboutWindowController*) override { calls << "website"; }
    void aboutWindowControllerFeedbackButtonDidClick(ZIDAboutWindowController*) override { calls << "feedback"; }
    void aboutWindowControllerPrivacyPolicyButtonDidClick(ZIDAboutWindowController*) override { calls << "privacy"; }
};

TEST_F(AboutWindowTest, CreditsOfTheProgramComeFirstThenEachLibraryInOrder)
{
    // The lookup's stderr output is captured and dropped so it stays out of the test output.
    testing::internal::CaptureStderr();
    const QString text = controller->findAllCredits().toPlainText();
    testing::internal::GetCapturedStderr();
    // The program's credits come first, then the libraries Alpha and Gamma; Beta adds nothing.
    // Each paragraph ends in a newline in plain text.
    EXPECT_EQ(text, "Main credits\nAlpha credits\nGamma credits\n");

    // A library folder without Credits.html gives no value.
    EXPECT_FALSE(ZIDAboutWindowController::creditsContentsInBundle(folder.filePath("Frameworks/Beta")).has_value());
    QDir(folder.path()).remove("Credits.html");
    // Without the program's own file, the libraries still appear in the same order.
    EXPECT_EQ(controller->findAllCredits().toPlainText(), "Alpha credits\nGamma credits\n");
}

TEST_F(AboutWindowTest, WindowShowsNameVersionAndCreditsOnTheInformationView)
{
    // showWindow builds the window, which window() then returns.
    controller->showWindow();
    QWidget* window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->findChild<QLabel*>("appNameLabel")->text(), "Velumo");
    EXPECT_TRUE(window->findChild<QLabel*>("appVersionLabel")->text().startsWith("Version "));
    EXPECT_TRUE(window->findChild<QLabel*>("appVersionLabel")->text().contains(" (Build "));
    EXPECT_EQ(controller->creditsTextView()->toPlainText(), "Main credits\nAlpha credits\nGamma credits\n");
    EXPECT_TRUE(controller->creditsTextView()->isReadOnly());
    EXPECT_TRUE(controller->acknowledgmentsTextView()->isReadOnly());
    EXPECT_EQ(controller->activeView(), controller->infoView());
    EXPECT_EQ(controller->acknowledgmentsButton()->text(), "Acknowledgments");
    // The acknowledgments path resolves inside the overridden resource folder.
    EXPECT_EQ(controller->acknowledgmentsPath().value_or(QString()), folder.filePath("Acknowledgments.html"));

    // With none set by the owner, the program's own copyright line shows.
    EXPECT_EQ(window->findChild<QLabel*>("appCopyrightLabel")->text(),
              QString::fromUtf8("Copyright \u00a9 2026 Vantrell. All rights reserved."));
    // Values set by the owner win over the defaults and show at once.
    controller->setAppCopyright(QStringLiteral("Copyright 2026 Vantrell"));
    EXPECT_EQ(window->findChild<QLabel*>("appCopyrightLabel")->text(), "Copyright 2026 Vantrell");

    // Showing again comes back on the information view.
    controller->setUseTextViewForAcknowledgments(true);
    // With the text-view option, showAcknowledgments switches views inside the window. The
    // following showWindow therefore has a view to switch back from.
    controller->showAcknowledgments();
    controller->showWindow();
    EXPECT_EQ(controller->activeView(), controller->infoView());
    window->close();
}

TEST_F(AboutWindowTest, LinkButtonTitles)
{
    // An empty title hides all three buttons. No title shows them with their defaults, and a given
    // title is shown as written.
    const struct {
        std::optional<QString> title;
        bool visible;
        const char* shown;
    } cases[] = {
        {QString(""), false, ""},
        {std::nullopt, true, "Visit Vantrell Website"},
        {QStringLiteral("Visit Us"), true, "Visit Us"},
    };
    for (const auto& c : cases) {
        // A fresh controller per case keeps titles from one case out of the next.
        auto about = ZIDAboutWindowController::createInstance();
        about->setVisitWebsiteTitle(c.title);
        about->setPrivacyPolicyTitle(c.title);
        about->setFeedbackTitle(c.title);
        about->setAppCredits(QTextDocumentFragment::fromPlainText("x"));
        about->window();
        // isHidden is used because the window is never shown, and isVisible would be false for
        // every button of an unshown window.
        EXPECT_EQ(!about->visitWebsiteButton()->isHidden(), c.visible);
        EXPECT_EQ(!about->privacyPolicyButton()->isHidden(), c.visible);
        EXPECT_EQ(!about->feedbackButton()->isHidden(), c.visible);
        if (c.visible) {
            EXPECT_EQ(about->visitWebsiteButton()->text(), c.shown);
            // No title keeps the window's own titles for these two.
            EXPECT_EQ(about->privacyPolicyButton()->text(), c.title ? c.shown : "Privacy Policy");
            EXPECT_EQ(about->feedbackButton()->text(), c.title ? c.shown : "Send Feedback");
            EXPECT_TRUE(about->feedbackButton()->styleSheet().contains("underline"));
        }
    }
}

TEST_F(AboutWindowTest, DelegateAnswersOnlyWhatItImplements)
{
    RecordingDelegate delegate;
    // Only FeedbackMethod is set. The feedback click goes to the delegate, and the website click
    // falls back to opening its URL. The privacy click, with no URL set, only logs an error.
    delegate.methods = ZIDAboutWindowControllerDelegate::FeedbackMethod;
    controller->setAboutDelegate(&delegate);
    controller->setAppWebsiteURL(QUrl(QStringLiteral("https://www.example.com/velumo")));
    controller->setFeedbackURL(QUrl(QStringLiteral("https://www.example.com/feedback")));
    // Only https URLs are taken, and the handler is installed before any click.
    UrlRecorder opened({QStringLiteral("https")});
    controller->window();

    controller->feedbackButton()->click();
    controller->visitWebsiteButton()->click();
    testing::internal::CaptureStderr();
    controller->privacyPolicyButton()->click();
    const std::string logged = testing::internal::GetCapturedStderr();

    EXPECT_EQ(delegate.calls, QStringList{"feedback"});
    // Exactly one URL opened, because the feedback click went to the delegate instead.
    ASSERT_EQ(opened.urls().size(), 1);
    EXPECT_EQ(opened.urls().first(), QUrl("https://www.example.com/velumo"));
    EXPECT_NE(logged.find("Error: please set the privacyPolicyURL property on the about window."), std::string::npos);

    // With no delegate, visitFeedback opens the feedback URL, making two. visitWebsite with an
    // empty URL logs instead of opening.
    controller->setAboutDelegate(nullptr);
    testing::internal::CaptureStderr();
    controller->visitFeedback();
    controller->setAppWebsiteURL(QUrl());
    controller->visitWebsite();
    const std::string withoutDelegate = testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened.urls().size(), 2);
    EXPECT_NE(withoutDelegate.find("Error: please set the appWebsiteURL property on the about window"),
              std::string::npos);
}

TEST_F(AboutWindowTest, AcknowledgmentsButtonTogglesTheViewsInTheWindow)
{
    // The text-view option must be set before the button is clicked, or the acknowledgments would
    // open outside the window.
    controller->setUseTextViewForAcknowledgments(true);
    controller->setAcknowledgmentsString(QStringLiteral("Thanks to everyone."));
    controller->showWindow();
    controller->acknowledgmentsButton()->click();
    EXPECT_EQ(controller->activeView(), controller->acknowledgmentsView());
    EXPECT_EQ(controller->acknowledgmentsButton()->text(), "Credits");
    EXPECT_EQ(controller->acknowledgmentsTextView()->toPlainText(), "Thanks to everyone.");
    // The views are exchanged, so the information view is hidden rather than covered.
    EXPECT_TRUE(controller->infoView()->isHidden());

    controller->acknowledgmentsButton()->click();
    EXPECT_EQ(controller->activeView(), controller->infoView());
    EXPECT_EQ(controller->acknowledgmentsButton()->text(), "Acknowledgments");
    // Switching back places the information view inside the placeholder view again.
    EXPECT_EQ(controller->infoView()->parentWidget(), controller->placeHolderView());
    EXPECT_TRUE(controller->acknowledgmentsView()->isHidden());
    controller->window()->close();
}

TEST_F(AboutWindowTest, AcknowledgmentsFileOpensOutsideOrIsReportedMissing)
{
    // Without the text-view option, the acknowledgments file goes to the desktop as a file URL.
    UrlRecorder opened({QStringLiteral("file")});
    controller->window();
    controller->showAcknowledgments();
    ASSERT_EQ(opened.urls().size(), 1);
    EXPECT_EQ(opened.urls().first(), QUrl::fromLocalFile(folder.filePath("Acknowledgments.html")));

    auto withoutFile = ZIDAboutWindowController::createInstance();
    // The file is removed before this controller builds its window and looks for it, so the lookup
    // fails.
    QDir(folder.path()).remove("Acknowledgments.html");
    withoutFile->window();
    testing::internal::CaptureStderr();
    withoutFile->showAcknowledgments();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Error: couldn't load the acknowledgments file"), std::string::npos);
    // The failed lookup opened nothing, so only the first controller's URL is recorded.
    EXPECT_EQ(opened.urls().size(), 1);
}

TEST_F(AboutWindowTest, ShowingTheActiveViewAgainChangesNothing)
{
    controller->showWindow();
    QWidget* info = controller->infoView();
    // Counts border frames directly under a view; showing a view again must not add another.
    const auto borders = [](QWidget* view) {
        return view->findChildren<QFrame*>("ZIDAboutBorderLayer", Qt::FindDirectChildrenOnly).size();
    };
    EXPECT_EQ(borders(info), 1);
    controller->showView(info);
    EXPECT_EQ(borders(info), 1);
    controller->showView(controller->acknowledgmentsView());
    controller->showView(info);
    EXPECT_EQ(borders(info), 1);
    EXPECT_EQ(borders(controller->acknowledgmentsView()), 1);

    // The line lies along the lower edge and follows the view's size.
    QFrame* border = info->findChild<QFrame*>("ZIDAboutBorderLayer", Qt::FindDirectChildrenOnly);
    info->resize(300, 200);
    // For a 300x200 view the frame spans x -1 to 300 and y -1 to 199. It reaches one pixel past
    // the left, top and right edges, and its bottom sits on the view's last row.
    EXPECT_EQ(border->geometry(), QRect(-1, -1, 302, 201));
    controller->window()->close();
}

TEST_F(AboutWindowTest, CreditsFollowThePaletteUnlessDisabled)
{
    // The original palette is kept so the test can restore it before it ends.
    const QPalette original = QApplication::palette();
    controller->showWindow();
    EXPECT_EQ(foregroundOfFirstCharacterOf("Alpha"), original.color(QPalette::Text)); // own green replaced

    QPalette dark = original;
    dark.setColor(QPalette::Text, QColor(250, 250, 250));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    // processEvents lets the palette-change events be delivered before the colours are read.
    QApplication::processEvents();
    EXPECT_EQ(foregroundOfFirstCharacterOf("Main"), QColor(250, 250, 250));
    EXPECT_EQ(controller->creditsTextView()->palette().color(QPalette::Base), QColor(30, 30, 30));

    // Once recolouring is disabled, returning to the original palette leaves the dark palette's
    // text colour in place. Disabling stops further changes but does not undo the last one.
    controller->setDisableAppCreditsTextColorAutoFitAppearance(true);
    QApplication::setPalette(original);
    QApplication::processEvents();
    EXPECT_EQ(foregroundOfFirstCharacterOf("Main"), QColor(250, 250, 250));
    controller->window()->close();
}

TEST_F(AboutWindowTest, DisabledRecolouringKeepsTheCreditsOwnColours)
{
    controller->setDisableAppCreditsTextColorAutoFitAppearance(true);
    controller->window();
    // With recolouring off before the window is built, Alpha's inline #00ff00 survives.
    EXPECT_EQ(foregroundOfFirstCharacterOf("Alpha"), QColor(0, 255, 0));
}

TEST_F(AboutWindowTest, FeedbackMailLink)
{
    // No subject is given, so the default subject is used. The name goes into the greeting, and
    // the address becomes the mailto path.
    const QUrl url = ZIDAboutWindowController::simpleFeedbackURLWithSubject(
        std::nullopt, QStringLiteral("Crashed twice."), QStringLiteral("Ann"), QStringLiteral("help@example.com"));
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), "help@example.com");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Velumo Feedback");
    const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
    // The body is laid out as the greeting, blank lines, the app details, then the message with a
    // trailing newline.
    EXPECT_TRUE(body.startsWith("Hi Ann,\n\n\n\n\n\nApp Name:Velumo\nApp Version:")) << body.toStdString();
    EXPECT_TRUE(body.contains("\nmacOS System:"));
    EXPECT_TRUE(body.contains("\nScreen Scale:"));
    EXPECT_TRUE(body.contains("\nScreen Dimensions:{{"));
    EXPECT_TRUE(body.endsWith("\nCrashed twice.\n"));

    // An "&" or "=" in a part cannot cut the query short.
    const QUrl tricky = ZIDAboutWindowController::simpleFeedbackURLWithSubject(
        QStringLiteral("Q&A=1 + more"), QStringLiteral("a&body=b"), std::nullopt, std::nullopt);
    // Each part is encoded as its own query item, so "&" and "=" decode back inside it. With no
    // name, the greeting reads "Hi ,".
    const QUrlQuery trickyQuery(tricky);
    EXPECT_EQ(trickyQuery.queryItemValue("subject", QUrl::FullyDecoded), "Q&A=1 + more");
    EXPECT_TRUE(trickyQuery.queryItemValue("body", QUrl::FullyDecoded).endsWith("\na&body=b\n"));
    EXPECT_TRUE(trickyQuery.queryItemValue("body", QUrl::FullyDecoded).startsWith("Hi ,\n"));

    // What a query may hold stays readable; only what would break it is escaped.
    const QUrl plain = ZIDAboutWindowController::simpleFeedbackURLWithSubject(QStringLiteral("a/b (c), d:e"), std::nullopt,
                                                                              std::nullopt, QStringLiteral("help@example.com"));
    const QString encoded = plain.toString(QUrl::FullyEncoded);
    // Only spaces and newlines are percent-encoded here (%20, %0A), while slash, parentheses,
    // comma and colon stay literal.
    EXPECT_TRUE(encoded.startsWith(QStringLiteral("mailto:help@example.com?subject=a/b%20(c),%20d:e&body=Hi%20,")))
        << encoded.toStdString();
    EXPECT_TRUE(encoded.contains(QStringLiteral("%0AApp%20Name:Velumo%0A"))) << encoded.toStdString();
}

} // namespace
