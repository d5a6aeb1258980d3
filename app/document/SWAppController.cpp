/*
 * Serves as the application-wide controller. Its constructor registers default preferences and
 * sets up the shared colour panel. It also tells the shared document controller how to make
 * documents and fit each document window with the main menu, and registers handlers so menu
 * commands named in SWActionNames reach it. applicationWillFinishLaunching runs first, then
 * applicationDidFinishLaunching, which wires the updater, issue reporting, analytics and server
 * configuration and opens an untitled document if none is open. filesInArguments, readFilesAhead
 * and openFiles pick paths out of the command line, start reading the first and open each. The
 * destructor undoes every registration and delegate role, because the shared services outlive this
 * object.
 */
#include "SWAppController.h"

#include "SWActionNames.h"

#include "CHServerConfig.h"
#include "CHUserAnalytics.h"
#include "PrivacyPolicyWindowController.h"
#include "SWDocument.h"
#include "SWMainMenu.h"
#include "SWPreferenceController.h"

#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/ColorPanel.h"
#include "platform/appkit/DocumentController.h"
#include "platform/appkit/DocumentWindow.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Sheet.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ExceptionGuard.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/ModifierFlags.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageFileLoader.h"
#include "platform/outside/DevMateKit.h"
#include "platform/outside/LetsMoveWrapper.h"
#include "platform/outside/LetsMoveWrapperInfo.h"
#include "platform/outside/MSAnalyticsProxy.h"
#include "platform/outside/MSAppCenterProxy.h"
#include "platform/outside/MSAppCenterWrapperFrameworkInfo.h"

#include "VTRFoundationInfo.h"
#include "VTRUIInfo.h"
#include "ZIDAboutWindowController.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {
const QString kOpeningURLNotification = QStringLiteral("VantrellNotificationOpeningURL");
const QString kTestModeArgument = QStringLiteral("-VLCheckUpdatesInTestMode");
} // namespace

// m_updater points at the shared updater; the destructor clears its delegate only if it is still
// this object.
SWAppController::SWAppController()
    : m_updater(&platform::DMUpdater::shared())
{
    // Defaults for a new picture's size (640 by 480), the undo depth, the saving format and
    // antialiasing; the recorded window size is stored as the string stringFromSize makes of 400
    // by 300.
    platform::UserDefaults::standard().registerDefaults({
        {QStringLiteral("HorizontalSize"), 640},
        {QStringLiteral("VerticalSize"), 480},
        {QStringLiteral("UndoLevels"), 128},
        {QStringLiteral("FileType"), QStringLiteral("PNG")},
        {QStringLiteral("AllowAntialias"), true},
        {QStringLiteral("SWDocumentRecordedSize"), platform::stringFromSize(QSizeF(400, 300))},
    });

    platform::ColorPanel& panel = platform::ColorPanel::shared();
    panel.setShowsAlpha(true);
    panel.setMode(platform::ColorPanel::CrayonMode);

    // The null object means notifications of this name are taken from any sender; the observer is
    // removed at the top of the destructor.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kOpeningURLNotification, nullptr,
        [this](const platform::Notification& n) { handleOpeningURLNotification(n); });

    // What the main interface and the bundle's declarations would connect:
    // the document class, the menu of every document window, and this
    // object as a target of menu commands.
    auto& documents = platform::DocumentController::shared();
    // The document controller calls this factory whenever it needs a new document; readable
    // extensions are passed as a function, so the list is asked for when needed.
    documents.setDocumentFactory([] { return new SWDocument; });
    documents.setDefaultType(QStringLiteral("png"));
    documents.setReadableExtensions(&SWDocument::readableExtensions);
    // The set-up callback captures this, so the destructor replaces it with an empty one before
    // this object goes.
    documents.setWindowSetUp([this](platform::Document* document, platform::DocumentWindow* window) {
        installMenuBar(document, window);
    });
    auto& router = platform::ActionRouter::shared();
    // Both this object and the document controller answer application-wide commands, such as new,
    // open and quit.
    router.addApplicationResponder(this);
    router.addApplicationResponder(&documents);

    // Each name is bound to a handler; the sender argument is not used by any of them.
    addAction(SWActionNames::kNewDocument, [this](QObject*) { newDocument(); });
    addAction(SWActionNames::kNewFromClipboard, [this](QObject*) { newFromClipboard(); });
    addAction(SWActionNames::kShowPreferencePanel, [this](QObject*) { showPreferencePanel(); });
    addAction(QStringLiteral("showToolboxPanel:"), [this](QObject*) { showToolboxPanel(); });
    addAction(QStringLiteral("killTheSheet:"), [this](QObject*) { killTheSheet(); });
    addAction(SWActionNames::kQuit, [this](QObject*) { quit(); });
    addAction(SWActionNames::kAboutMenuItemDidClick, [this](QObject*) { aboutMenuItemDidClick(); });
    addAction(SWActionNames::kFeedbackButtonDidClick, [this](QObject*) { feedbackButtonDidClick(); });
    addAction(QStringLiteral("showFeedbackDialog:"), [this](QObject*) { showFeedbackDialog(); });
    addAction(QStringLiteral("rateAppButtonDidClick:"), [this](QObject*) { rateAppButtonDidClick(); });
    addAction(SWActionNames::kOrderFrontColorPanel, [this](QObject*) { showColorPanel(); });
}

SWAppController::~SWAppController()
{
    // Removed first, so no notification reaches this object while it is being torn down.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    auto& router = platform::ActionRouter::shared();
    router.removeApplicationResponder(this);
    router.removeApplicationResponder(&platform::DocumentController::shared());
    platform::DocumentController::shared().setWindowSetUp({});
    // The shared services outlive this object: take back our delegate roles.
    if (m_updater && m_updater->delegate() == this)
        m_updater->setDelegate(nullptr);
    // The IfMade accessor avoids creating the configuration just to clear its delegate, which is
    // cleared only if it is still this object.
    if (CHServerConfig* config = CHServerConfig::sharedCHServerConfigIfMade(); config && config->delegate() == this)
        config->setDelegate(nullptr);
    if (m_aboutWindowController)
        m_aboutWindowController->setAboutDelegate(nullptr);
    // The about window is released only after its delegate pointer has been cleared.
    m_aboutWindowController.reset();
    m_preferenceController.reset();
}

void SWAppController::applicationWillFinishLaunching()
{
    platform::LetsMoveWrapper::PFMoveToApplicationsFolderIfNecessary();
    platform::ColorPanel::shared().setContinuous(false);
}

QStringList SWAppController::filesInArguments(const QStringList& arguments)
{
    QStringList files;
    // Starts at 1 to skip the program's own path, and treats anything starting with '-' as an
    // option: {"app", "-x", "a.png"} gives {"a.png"}.
    for (int i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(QLatin1Char('-')))
            files << arguments[i];
    }
    return files;
}

void SWAppController::readFilesAhead(const QStringList& paths)
{
    // The first picture's window comes up first: its decode overlaps the
    // program's start-up. The others are read when their windows show.
    if (!paths.isEmpty())
        platform::ImageFileLoader::readAhead(paths.first());
}

void SWAppController::openFiles(const QStringList& paths)
{
    // Each path is opened as its own document, in the order given.
    for (const QString& path : paths)
        platform::DocumentController::shared().openDocumentReportingErrors(path);
    // A picture read ahead that no document took (refused, already open) stops.
    platform::ImageFileLoader::dropReadAhead();
}

void SWAppController::applicationDidFinishLaunching()
{
    // exceptionGuard reports whether the block ran to its end; if anything in it throws, the
    // second block is skipped and no untitled document opens.
    const bool firstDone = platform::exceptionGuard([this] {
        if (m_updater)
            m_updater->setDelegate(this);
        platform::DevMateKit::sendTrackingReport(nullptr, nullptr);
        platform::DevMateKit::setupIssuesController(nullptr, true);
        prepareAndStartForAnalytics();
        // Called only so that the shared analytics object exists; sharedCHServerConfig likewise
        // creates the configuration before it is given this object as delegate.
        CHUserAnalytics::sharedCHUserAnalytics();
        CHServerConfig::sharedCHServerConfig();
        CHServerConfig::sharedCHServerConfig()->setDelegate(this);
    });
    if (!firstDone)
        return;
    platform::exceptionGuard([] {
        auto& documents = platform::DocumentController::shared();
        // An untitled window opens only when no document is open, for example when no files were
        // given at launch.
        if (documents.documents().isEmpty())
            documents.openUntitledDocumentAndDisplay(true);
        platform::nsLog(buildLine());
    });
}

bool SWAppController::isUpdaterInTestMode(platform::DMUpdater*)
{
    return isCheckUpdatesInTestMode();
}

// Test mode needs the exact argument among the program's arguments, and it is logged each time
// this is asked.
bool SWAppController::isCheckUpdatesInTestMode() const
{
    const QStringList arguments = platform::Bundle::arguments();
    if (arguments.isEmpty() || !arguments.contains(kTestModeArgument))
        return false;
    platform::nsLog(QStringLiteral("Velumo: Detected Check Updates In Test Mode!"));
    return true;
}

QString SWAppController::applicationSecret()
{
    return QStringLiteral("6d2f0c84-3b1e-4a97-b5d2-8e41f07a9c13");
}

void SWAppController::prepareAndStartForAnalytics()
{
    const QString secret = applicationSecret();
    // Analytics and crash reporting start only when a non-empty secret is returned.
    if (!secret.isEmpty())
        platform::MSAppCenterProxy::prepareAndStartWithAnalyticsCrashes(secret);
}

void SWAppController::handleOpeningURLNotification(const platform::Notification& notification)
{
    const QString text = notification.object.toString();
    // Only non-empty text shorter than 125 characters is tracked; a 200-character URL is dropped
    // silently.
    if (!text.isEmpty() && text.size() < 125)
        platform::MSAnalyticsProxy::trackEvent(QStringLiteral("Opening URL"), {{QStringLiteral("URL"), text}});
}

void SWAppController::newDocument()
{
    // A new document raises its size sheet so the user picks its dimensions; the cast yields null
    // for any other document class, and then no sheet shows.
    platform::Document* document = platform::DocumentController::shared().openUntitledDocumentAndDisplay(true);
    if (auto* picture = qobject_cast<SWDocument*>(document))
        picture->raiseSizeSheet();
}

void SWAppController::newFromClipboard()
{
    SWDocument* document = SWDocument::initFromPasteboard();
    if (!document) {
        // Nothing readable on the clipboard: a document without a picture
        // would be no use to anyone.
        platform::Beep::play();
        return;
    }
    auto& documents = platform::DocumentController::shared();
    // Made outside the document controller, the document must be given its type, added, and given
    // window controllers, in this order, before its windows can show.
    document->setFileType(documents.defaultType());
    documents.addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
}

void SWAppController::showPreferencePanel()
{
    // Made on first use and kept for later requests.
    if (!m_preferenceController)
        m_preferenceController = std::make_unique<SWPreferenceController>();
    m_preferenceController->showWindow();
}

void SWAppController::killTheSheet()
{
    // Only sheets whose windowControllerClass property names the size window are rejected; other
    // sheets stay open.
    for (QDialog* sheet : platform::Sheet::openSheets()) {
        if (sheet->property("windowControllerClass").toString() == QLatin1String("SWSizeWindowController"))
            sheet->reject();
    }
}

void SWAppController::quit()
{
    // Any open size sheet is dismissed first, then the application is asked to terminate.
    killTheSheet();
    platform::Application::terminate();
}

void SWAppController::aboutMenuItemDidClick()
{
    // Both keys must be held: with Shift alone, the masked flags equal Shift, not both, so the
    // About window shows instead.
    const uint32_t both = platform::ModifierFlags::Shift | platform::ModifierFlags::CtrlKey;
    if ((platform::Application::currentModifierFlags() & both) == both) {
        showDebuggingInfoWindow();
        return;
    }
    // Made once and reused; the empty title removes the website button.
    if (!m_aboutWindowController) {
        m_aboutWindowController = ZIDAboutWindowController::createInstance();
        m_aboutWindowController->setAboutDelegate(this);
        // No website button: the program has no page of its own to visit.
        m_aboutWindowController->setVisitWebsiteTitle(QString());
        m_aboutWindowController->setAppCopyright(copyright());
    }
    m_aboutWindowController->showWindow();
}

QString SWAppController::copyright()
{
    return platform::Bundle::humanReadableCopyright();
}

// Tells the about window that this delegate answers the feedback and privacy-policy buttons only.
unsigned SWAppController::respondedMethods() const
{
    return ZIDAboutWindowControllerDelegate::FeedbackMethod | ZIDAboutWindowControllerDelegate::PrivacyPolicyMethod;
}

void SWAppController::aboutWindowControllerPrivacyPolicyButtonDidClick(ZIDAboutWindowController*)
{
    // Nothing shows when there is no shared privacy policy window.
    if (PrivacyPolicyWindowController* policy = PrivacyPolicyWindowController::sharedPrivacyPolicyWindowController())
        policy->showWindow();
}

void SWAppController::aboutWindowControllerFeedbackButtonDidClick(ZIDAboutWindowController*)
{
    showFeedbackDialog();
}

void SWAppController::feedbackButtonDidClick()
{
    showFeedbackDialog();
}

void SWAppController::showFeedbackDialog()
{
    platform::DevMateKit::showFeedbackDialog(nullptr, 0);
}

void SWAppController::showColorPanel()
{
    platform::ColorPanel::shared().orderFront();
}

bool SWAppController::validateMenuItem(platform::MenuItem* item)
{
    // New from Clipboard is the only item this object ever disables; every other item it is asked
    // about stays enabled.
    if (item->actionName() == SWActionNames::kNewFromClipboard)
        return clipboardOffersPicture();
    return true;
}

bool SWAppController::clipboardOffersPicture()
{
    // Asked at every key press: only the types on offer count, nothing is
    // decoded or read (a picture that turns out unreadable beeps when chosen).
    if (platform::Pasteboard::general().hasImageType())
        return true;
    // Files are looked at only when a list of them is on offer.
    if (!platform::Pasteboard::general().offersType(QStringLiteral("text/uri-list")))
        return false;
    const QMimeData* data = platform::Pasteboard::general().contents();
    if (!data || !data->hasUrls())
        return false;
    // Only local files count, and each suffix is lowercased before lookup, so "Photo.PNG" is
    // checked as "png".
    const QStringList readable = SWDocument::readableExtensions();
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && readable.contains(QFileInfo(url.toLocalFile()).suffix().toLower()))
            return true;
    }
    return false;
}

QString SWAppController::buildLine()
{
    // The date and time come from the compiler when this file is built, not when the program runs.
    return QStringLiteral("App Build Info:[%1 - %2] buid on [%3 %4]")
        .arg(platform::Bundle::name(), platform::Bundle::shortVersion(), QStringLiteral(__DATE__),
             QStringLiteral(__TIME__));
}

// Logs the build line, then joins the pieces with a blank line after each; the test-mode line
// reads 1 or 0, and the install id is upper case without braces.
QString SWAppController::debuggingInformation() const
{
    const QString line = buildLine();
    platform::nsLog(line);
    const QStringList arguments = platform::Bundle::arguments();
    const QStringList pieces{
        platform::MSAppCenterWrapperFrameworkInfo::appCenterWrapperFrameworkInfoString(),
        VTRFoundationInfo::frameworkInfoString(),
        VTRUIInfo::frameworkInfoString(),
        QStringLiteral("MSAppCenter installId:{%1}")
            .arg(platform::MSAppCenterProxy::installId().toString(QUuid::WithoutBraces).toUpper()),
        platform::LetsMoveWrapperInfo::frameworkInfoString(),
        QStringLiteral("Upload Tag:{%1}").arg(QStringLiteral("upload-10.b")),
        line,
        QStringLiteral("App Argument of CheckUpdatesInTestMode: %1").arg(arguments.contains(kTestModeArgument) ? 1 : 0),
        QStringLiteral("App Arguments:{%1}").arg(arguments.join(QStringLiteral(", "))),
    };
    QString text;
    for (const QString& piece : pieces)
        text += piece + QStringLiteral("\n\n");
    return text;
}

void SWAppController::showDebuggingInfoWindow()
{
    // Modal: blocks until the user dismisses it.
    platform::Alert alert;
    alert.setStyle(platform::Alert::Style::Informational);
    alert.setMessageText(QStringLiteral("Debugging Information."));
    alert.setInformativeText(debuggingInformation());
    alert.runModal();
}

void SWAppController::installMenuBar(platform::Document*, platform::DocumentWindow* window)
{
    // Each document window gets its own menu bar, built for that window.
    window->setMenuBar(SWMainMenu::build(window));
}
