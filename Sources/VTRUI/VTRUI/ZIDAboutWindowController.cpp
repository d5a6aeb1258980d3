#include "ZIDAboutWindowController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSysInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Object name by which showView and eventFilter find a view's border frame among its direct
// children.
constexpr const char* kBorderLayerName = "ZIDAboutBorderLayer";
const QColor kSystemGray(142, 142, 147);

QString privateFrameworksPath()
{
    // The directory that findAllCredits scans for each framework's own credits file.
    return platform::Bundle::resourceDirectory() + QStringLiteral("/Frameworks");
}

QString rectText(const QRectF& r)
{
    // Written as {{x, y}, {width, height}} with %g, so a 1440×900 screen at the origin reads "{{0,
    // 0}, {1440, 900}}".
    return QString::asprintf("{{%g, %g}, {%g, %g}}", r.x(), r.y(), r.width(), r.height());
}

// Letters, digits and "-._~" are kept as well; every other character, non-ASCII as its UTF-8
// bytes, becomes %XX, so "a&b c" turns into "a%26b%20c" and the result is plain ASCII.
QString percentEncoded(const QString& text)
{
    // What a query may hold stays as it is (":", "/", "(", ")", "," and the
    // like read well in a mail program), but for "&", "=" and "+": an "&" or
    // "=" in the subject or body would end its part of the query, and a "+"
    // reads as a blank to some mail programs.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,;:@/?")));
}

// Keeps the border line on the view's edges when the view changes size.
void placeBorderLayer(QWidget* view, QWidget* border)
{
    // The 1-pixel frame overhangs the left, top and right edges, where the view clips its line
    // away, and ends flush with the bottom: a 300×200 view gives (-1, -1, 302, 201), so only the
    // bottom line at row 199 shows.
    border->setGeometry(-1, -1, view->width() + 2, view->height() + 1);
    // Keeps the frame above children the view gets later.
    border->raise();
}

} // namespace

std::unique_ptr<ZIDAboutWindowController> ZIDAboutWindowController::createInstance()
{
    return std::make_unique<ZIDAboutWindowController>();
}

ZIDAboutWindowController::ZIDAboutWindowController(QObject* parent)
    : QObject(parent)
{
    customInit();
}

ZIDAboutWindowController::~ZIDAboutWindowController()
{
    // The window's filter is removed only if observeAppearance installed it; the views' filters go
    // with the views.
    if (m_observingAppearance && m_window)
        m_window->removeEventFilter(this);
    m_aboutDelegate = nullptr;
    // The window and its views go with the controller.
    m_window.reset();
}

void ZIDAboutWindowController::customInit()
{
    m_aboutDelegate = nullptr;
    // Appearance is otherwise first observed in loadWindow, once the window exists.
    if (m_window)
        observeAppearance();
}

void ZIDAboutWindowController::observeAppearance()
{
    // Installs the filter once; the flag also tells the destructor whether to remove it.
    if (m_observingAppearance || !m_window)
        return;
    m_window->installEventFilter(this);
    m_observingAppearance = true;
}

QWidget* ZIDAboutWindowController::window()
{
    // Built lazily, so properties set before the first call are taken into account by
    // windowDidLoad.
    if (!m_window)
        loadWindow();
    return m_window.get();
}

void ZIDAboutWindowController::loadWindow()
{
    // The window has no Qt parent and is owned by m_window; delete-on-close is off so closing only
    // hides it and the pointer stays valid for the next showWindow.
    auto window = std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::WindowCloseButtonHint);
    window->setObjectName(windowNibName());
    window->setAttribute(Qt::WA_DeleteOnClose, false);

    auto* windowLayout = new QVBoxLayout(window.get());
    m_placeHolderView = new QWidget(window.get());
    m_placeHolderView->setObjectName(QStringLiteral("placeHolderView"));
    auto* placeHolderLayout = new QVBoxLayout(m_placeHolderView);
    placeHolderLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 lets the placeholder take the window's spare height.
    windowLayout->addWidget(m_placeHolderView, 1);

    // The information view: name, version, copyright and the credits.
    m_infoView = new QWidget(window.get());
    m_infoView->setObjectName(QStringLiteral("infoView"));
    // Both content views start hidden and outside any layout; showView moves one at a time into
    // the placeholder.
    m_infoView->hide();
    auto* infoLayout = new QVBoxLayout(m_infoView);
    m_appNameLabel = new QLabel(m_infoView);
    m_appNameLabel->setObjectName(QStringLiteral("appNameLabel"));
    QFont nameFont = m_appNameLabel->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
    m_appNameLabel->setFont(nameFont);
    m_appVersionLabel = new QLabel(m_infoView);
    m_appVersionLabel->setObjectName(QStringLiteral("appVersionLabel"));
    m_appCopyrightLabel = new QLabel(m_infoView);
    m_appCopyrightLabel->setObjectName(QStringLiteral("appCopyrightLabel"));
    for (QLabel* label : {m_appNameLabel.data(), m_appVersionLabel.data(), m_appCopyrightLabel.data()}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        infoLayout->addWidget(label);
    }
    m_creditsTextView = new QTextEdit(m_infoView);
    m_creditsTextView->setObjectName(QStringLiteral("creditsTextView"));
    m_creditsTextView->setMinimumSize(360, 160);
    infoLayout->addWidget(m_creditsTextView, 1);

    // The acknowledgments view.
    m_acknowledgmentsView = new QWidget(window.get());
    m_acknowledgmentsView->setObjectName(QStringLiteral("acknowledgmentsView"));
    m_acknowledgmentsView->hide();
    auto* acknowledgmentsLayout = new QVBoxLayout(m_acknowledgmentsView);
    m_acknowledgmentsTextView = new QTextEdit(m_acknowledgmentsView);
    m_acknowledgmentsTextView->setObjectName(QStringLiteral("acknowledgmentsTextView"));
    // Takes any text set before the window existed; setAcknowledgmentsString updates the view
    // after that.
    m_acknowledgmentsTextView->setPlainText(m_acknowledgmentsString);
    acknowledgmentsLayout->addWidget(m_acknowledgmentsTextView);

    // The buttons stay below whichever view is shown.
    auto* buttons = new QHBoxLayout;
    m_acknowledgmentsButton = new QPushButton(QStringLiteral("Acknowledgments"), window.get());
    m_acknowledgmentsButton->setObjectName(QStringLiteral("acknowledgmentsButton"));
    m_visitWebsiteButton = new QPushButton(window.get());
    m_visitWebsiteButton->setObjectName(QStringLiteral("visitWebsiteButton"));
    m_feedbackButton = new QPushButton(QStringLiteral("Send Feedback"), window.get());
    m_feedbackButton->setObjectName(QStringLiteral("feedbackButton"));
    m_privacyPolicyButton = new QPushButton(QStringLiteral("Privacy Policy"), window.get());
    m_privacyPolicyButton->setObjectName(QStringLiteral("privacyPolicyButton"));
    buttons->addWidget(m_acknowledgmentsButton);
    // The stretch keeps Acknowledgments on the left and the other buttons on the right.
    buttons->addStretch(1);
    buttons->addWidget(m_feedbackButton);
    buttons->addWidget(m_privacyPolicyButton);
    buttons->addWidget(m_visitWebsiteButton);
    windowLayout->addLayout(buttons);

    connect(m_visitWebsiteButton, &QPushButton::clicked, this, &ZIDAboutWindowController::visitWebsite);
    connect(m_feedbackButton, &QPushButton::clicked, this, &ZIDAboutWindowController::visitFeedback);
    connect(m_privacyPolicyButton, &QPushButton::clicked, this, &ZIDAboutWindowController::visitPrivacyPolicy);
    connect(m_acknowledgmentsButton, &QPushButton::clicked, this, &ZIDAboutWindowController::showAcknowledgments);
    // The window has no menu of its own: the keys that close a window
    // anywhere else close it too.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // The shortcuts belong to the window, so they work only while it is active.
        auto* shortcut = new QShortcut(keys, window.get());
        connect(shortcut, &QShortcut::activated, window.get(), &QWidget::close);
    }

    // Stored before windowDidLoad, which reads m_window.
    m_window = std::move(window);
    windowDidLoad();
    // Made here, once the window exists, so the credits follow every later
    // change between light and dark.
    observeAppearance();
}

void ZIDAboutWindowController::windowDidLoad()
{
    // Only unset values come from the bundle, e.g. "Version 1.2 (Build 345)" from the short and
    // build versions.
    if (!m_appName)
        m_appName = platform::Bundle::name();
    if (!m_appVersion)
        m_appVersion = QStringLiteral("Version %1 (Build %2)")
                           .arg(platform::Bundle::shortVersion(), platform::Bundle::buildVersion());
    if (!m_appCopyright)
        m_appCopyright = platform::Bundle::humanReadableCopyright();
    m_window->setWindowTitle(QStringLiteral("About %1").arg(*m_appName));
    showInfoTexts();

    // A title set but empty hides the button, any other title replaces the text, and an unset
    // title names the maker's website.
    if (m_visitWebsiteTitle && m_visitWebsiteTitle->isEmpty())
        m_visitWebsiteButton->hide();
    else if (m_visitWebsiteTitle)
        m_visitWebsiteButton->setText(*m_visitWebsiteTitle);
    else
        m_visitWebsiteButton->setText(QStringLiteral("Visit %1 Website").arg(makerWebsiteName()));

    m_acknowledgmentsButton->setText(QStringLiteral("Acknowledgments"));

    // An empty path means not found; the path stays unset and showAcknowledgments then logs
    // instead of opening a file.
    if (!m_acknowledgmentsPath) {
        const QString path = platform::Bundle::pathForResource(QStringLiteral("Acknowledgments"), creditsResourceType());
        if (!path.isEmpty())
            m_acknowledgmentsPath = path;
    }

    // Credits are gathered once and recoloured in place, unless automatic recolouring is turned
    // off, before being shown.
    if (!m_appCredits)
        m_appCredits = findAllCredits();
    if (!m_disableAppCreditsTextColorAutoFitAppearance)
        changeTextColorForAppCredits();
    setCachedAppCreditsForDisplay(*m_appCredits);

    // An unset title keeps "Privacy Policy"; an empty one hides the button.
    if (m_privacyPolicyTitle) {
        if (m_privacyPolicyTitle->isEmpty())
            m_privacyPolicyButton->hide();
        else
            m_privacyPolicyButton->setText(*m_privacyPolicyTitle);
    }

    if (m_feedbackButton) {
        if (m_feedbackTitle && m_feedbackTitle->isEmpty()) {
            m_feedbackButton->hide();
        } else {
            // The button is made to look like a link: flat, underlined, in the palette's link
            // colour, with a pointing-hand cursor.
            m_feedbackButton->setText(m_feedbackTitle.value_or(m_feedbackButton->text()));
            m_feedbackButton->setFlat(true);
            m_feedbackButton->setCursor(Qt::PointingHandCursor);
            m_feedbackButton->setStyleSheet(QStringLiteral(
                "QPushButton { color: palette(link); text-decoration: underline; border: none; "
                "background: transparent; text-align: center; }"));
            m_feedbackButton->adjustSize();
        }
    }

    // The text views are made read-only only here, after they are filled.
    m_creditsTextView->setReadOnly(true);
    m_acknowledgmentsTextView->setReadOnly(true);
}

void ZIDAboutWindowController::showInfoTexts()
{
    // Before the window is built the labels don't exist yet, so only the stored values change
    // until windowDidLoad shows them.
    if (m_appNameLabel)
        m_appNameLabel->setText(m_appName.value_or(QString()));
    if (m_appVersionLabel)
        m_appVersionLabel->setText(m_appVersion.value_or(QString()));
    if (m_appCopyrightLabel)
        m_appCopyrightLabel->setText(m_appCopyright.value_or(QString()));
}

void ZIDAboutWindowController::setAppName(const std::optional<QString>& name)
{
    m_appName = name;
    showInfoTexts();
}

void ZIDAboutWindowController::setAppVersion(const std::optional<QString>& version)
{
    m_appVersion = version;
    showInfoTexts();
}

void ZIDAboutWindowController::setAppCopyright(const std::optional<QString>& copyright)
{
    m_appCopyright = copyright;
    showInfoTexts();
}

void ZIDAboutWindowController::setAcknowledgmentsString(const QString& text)
{
    m_acknowledgmentsString = text;
    // The string is kept for loadWindow when the view doesn't exist yet.
    if (m_acknowledgmentsTextView)
        m_acknowledgmentsTextView->setPlainText(text);
}

void ZIDAboutWindowController::setCachedAppCreditsForDisplay(const QTextDocumentFragment& credits)
{
    // The cache is updated even with no view to show it.
    m_cachedAppCreditsForDisplay = credits;
    if (!m_creditsTextView)
        return;
    m_creditsTextView->clear();
    QTextCursor(m_creditsTextView->document()).insertFragment(credits);
    // Scrolls back to the top so the credits open at their beginning.
    m_creditsTextView->moveCursor(QTextCursor::Start);
}

void ZIDAboutWindowController::showWindow()
{
    // window() builds the window on first use.
    QWidget* shown = window();
    shown->show();
    shown->raise();
    shown->activateWindow();
    // Opens on the info view; if that is already shown, nothing changes.
    showView(m_infoView);
}

void ZIDAboutWindowController::followLink(ZIDAboutWindowControllerDelegate::Method method, const QUrl& url,
                                          const QString& missingUrlLog)
{
    // A delegate that declares the method takes the click in place of the URL, which is then not
    // opened.
    if (m_aboutDelegate && (m_aboutDelegate->respondedMethods() & method)) {
        switch (method) {
        case ZIDAboutWindowControllerDelegate::VisitWebsiteMethod:
            m_aboutDelegate->aboutWindowControllerVisitWebsiteButtonDidClick(this);
            break;
        case ZIDAboutWindowControllerDelegate::FeedbackMethod:
            m_aboutDelegate->aboutWindowControllerFeedbackButtonDidClick(this);
            break;
        case ZIDAboutWindowControllerDelegate::PrivacyPolicyMethod:
            m_aboutDelegate->aboutWindowControllerPrivacyPolicyButtonDidClick(this);
            break;
        }
        return;
    }
    // Without a delegate method an empty URL is only logged.
    if (!url.isEmpty())
        QDesktopServices::openUrl(url);
    else
        platform::nsLog(missingUrlLog);
}

void ZIDAboutWindowController::visitWebsite()
{
    followLink(ZIDAboutWindowControllerDelegate::VisitWebsiteMethod, m_appWebsiteURL,
               QStringLiteral("Error: please set the appWebsiteURL property on the about window"));
}

void ZIDAboutWindowController::visitFeedback()
{
    followLink(ZIDAboutWindowControllerDelegate::FeedbackMethod, m_feedbackURL,
               QStringLiteral("Error: please set the feedbackURL property on the about window."));
}

void ZIDAboutWindowController::visitPrivacyPolicy()
{
    followLink(ZIDAboutWindowControllerDelegate::PrivacyPolicyMethod, m_privacyPolicyURL,
               QStringLiteral("Error: please set the privacyPolicyURL property on the about window."));
}

void ZIDAboutWindowController::showAcknowledgments()
{
    // With the text view off, the acknowledgments file opens in the system's default app; with it
    // on, the button switches between the two views.
    if (!m_useTextViewForAcknowledgments) {
        if (m_acknowledgmentsPath)
            QDesktopServices::openUrl(QUrl::fromLocalFile(*m_acknowledgmentsPath));
        else
            platform::nsLog(QStringLiteral("Error: couldn't load the acknowledgments file"));
        return;
    }
    // The button names the view that the next click shows.
    if (m_activeView == m_infoView) {
        showView(m_acknowledgmentsView);
        if (m_acknowledgmentsButton)
            m_acknowledgmentsButton->setText(QStringLiteral("Credits"));
    } else {
        showView(m_infoView);
        if (m_acknowledgmentsButton)
            m_acknowledgmentsButton->setText(QStringLiteral("Acknowledgments"));
    }
}

void ZIDAboutWindowController::showView(QWidget* view)
{
    // A null view or the view already shown changes nothing.
    if (!view || view == m_activeView)
        return;
    if (m_activeView) {
        if (m_placeHolderView && m_placeHolderView->layout())
            m_placeHolderView->layout()->removeWidget(m_activeView);
        m_activeView->hide();
        // Removed from the placeholder but kept alive under the window, so it can be shown again
        // without being rebuilt.
        m_activeView->setParent(m_window.get()); // the window keeps it for later
    }

    if (m_placeHolderView) {
        view->setParent(m_placeHolderView);
        // Sized at once, so the border placed below fits before the layout runs.
        view->setGeometry(m_placeHolderView->rect());
        if (m_placeHolderView->layout())
            m_placeHolderView->layout()->addWidget(view);
    } else {
        view->setGeometry(QRect());
    }

    // A thin system-grey line along the view's lower edge: the frame of the
    // border reaches one pixel past the other three edges.
    view->setAutoFillBackground(false);
    // The frame and the resize filter are made once per view; on later visits the existing frame
    // is found and only moved.
    auto* border = view->findChild<QFrame*>(QLatin1String(kBorderLayerName), Qt::FindDirectChildrenOnly);
    if (!border) {
        border = new QFrame(view);
        border->setObjectName(QLatin1String(kBorderLayerName));
        border->setAttribute(Qt::WA_TransparentForMouseEvents);
        border->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; background: transparent; }")
                                  .arg(QLatin1String(kBorderLayerName), kSystemGray.name()));
        view->installEventFilter(this);
    }
    // Placed now for the current size; eventFilter keeps it there on resizes.
    placeBorderLayer(view, border);
    view->show();
    m_activeView = view;
}

bool ZIDAboutWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Only the window's palette changes recolour the credits, and only while automatic recolouring
    // is on.
    if (watched == m_window.get()
        && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)) {
        if (!m_disableAppCreditsTextColorAutoFitAppearance)
            changeTextColorForAppCredits();
    } else if (event->type() == QEvent::Resize) {
        if (auto* view = qobject_cast<QWidget*>(watched)) {
            if (auto* border = view->findChild<QFrame*>(QLatin1String(kBorderLayerName), Qt::FindDirectChildrenOnly))
                placeBorderLayer(view, border);
        }
    }
    // Events are never consumed; they always reach their target.
    return QObject::eventFilter(watched, event);
}

std::optional<QTextDocumentFragment> ZIDAboutWindowController::creditsContentsInBundle(const QString& bundlePath)
{
    // Reads "Credits." plus creditsResourceType() from the directory; a missing or unreadable file
    // gives nullopt, and that directory adds nothing.
    QFile file(QDir(bundlePath).filePath(QStringLiteral("Credits.") + creditsResourceType()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    // A rich-text file ends its last paragraph; the HTML reader drops that.
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    // The extra block also starts the next bundle's credits on a new paragraph when findAllCredits
    // joins them.
    end.insertBlock();
    return QTextDocumentFragment(&document);
}

QTextDocumentFragment ZIDAboutWindowController::findAllCredits() const
{
    QTextDocument all;
    QTextCursor cursor(&all);
    // The app's own credits come first, then each framework's in name order.
    if (auto mainCredits = creditsContentsInBundle(platform::Bundle::resourceDirectory()))
        cursor.insertFragment(*mainCredits);

    const QDir frameworks(privateFrameworksPath());
    if (frameworks.exists()) {
        const QFileInfoList entries = frameworks.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            // Plain files are skipped; only subdirectories are bundles.
            if (!entry.isDir())
                continue;
            // A directory that can't be read or entered is logged and skipped, and the rest are
            // still read.
            if (!entry.isReadable() || !entry.isExecutable()) {
                platform::nsLog(QStringLiteral("**ERROR**: cannot create framework-bundle at:%1")
                                    .arg(entry.absoluteFilePath()));
                continue;
            }
            if (auto credits = creditsContentsInBundle(entry.absoluteFilePath()))
                cursor.insertFragment(*credits);
        }
    }
    return QTextDocumentFragment(&all);
}

void ZIDAboutWindowController::changeTextColorForAppCredits()
{
    // The application palette is used until the window exists.
    const QPalette palette = m_window ? m_window->palette() : QApplication::palette();
    if (m_appCredits) {
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertFragment(*m_appCredits);
        // Every character's foreground is set to the palette's text colour, replacing colours from
        // the credits files; other formatting is kept by the merge.
        cursor.select(QTextCursor::Document);
        QTextCharFormat colour;
        colour.setForeground(palette.color(QPalette::Text));
        cursor.mergeCharFormat(colour);
        m_appCredits = QTextDocumentFragment(&document);
    }
    if (m_creditsTextView) {
        QPalette viewPalette = m_creditsTextView->palette();
        // The credits' background follows the window's base colour, so the text colour set above
        // stays readable in light and dark.
        viewPalette.setColor(QPalette::Base, palette.color(QPalette::Base));
        m_creditsTextView->setPalette(viewPalette);
    }
    // With no credits yet, an empty fragment is cached and shown.
    setCachedAppCreditsForDisplay(m_appCredits.value_or(QTextDocumentFragment()));
}

QUrl ZIDAboutWindowController::simpleFeedbackURLWithSubject(const std::optional<QString>& subject,
                                                            const std::optional<QString>& additionalBody,
                                                            const std::optional<QString>& author,
                                                            const std::optional<QString>& email)
{
    const QString name = platform::Bundle::name();
    // The default subject is "<app name> Feedback".
    const QString mailSubject = subject.value_or(QStringLiteral("%1 Feedback").arg(name));

    const QScreen* screen = QGuiApplication::primaryScreen();
    // An unset author gives "Hi ,". Blank lines leave room for the user's text above the system
    // details.
    QString body = QStringLiteral("Hi %1,").arg(author.value_or(QString()));
    body += QStringLiteral("\n\n\n\n\n\n");
    body += QStringLiteral("App Name:%1\n").arg(name);
    body += QStringLiteral("App Version:%1\n").arg(platform::Bundle::shortVersion());
    body += QStringLiteral("macOS System:%1\n").arg(QSysInfo::prettyProductName());
    // %g drops trailing zeros: a scale of 2 reads "2".
    body += QString::asprintf("Screen Scale:%g\n", screen ? screen->devicePixelRatio() : 1.0);
    // With no primary screen the scale reads 1 and the dimensions "{{0, 0}, {0, 0}}".
    body += QStringLiteral("Screen Dimensions:%1\n").arg(rectText(screen ? QRectF(screen->geometry()) : QRectF()));
    body += additionalBody.value_or(QString()) + QLatin1Char('\n');

    // Subject and body are encoded separately, so only the "&" and "=" written here separate the
    // query's parts.
    const QString query = QStringLiteral("subject=") + percentEncoded(mailSubject) + QStringLiteral("&body=")
                          + percentEncoded(body);
    // With no email the URL is "mailto:?subject=…", with an empty recipient.
    return QUrl(QStringLiteral("mailto:") + email.value_or(QString()) + QLatin1Char('?') + query);
}
