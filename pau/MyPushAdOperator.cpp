/*
 * Shows a pushed ad either as a banner inside a host widget or in one popup window shared by every
 * operator, and reports it through the notification center. processShowAdIfNeededWithPushAdInfo
 * takes the ad's description once, counts the showing per version in user defaults and calls
 * prepareToShowAd, which makes the view controller, bounds its size by the screen and schedules
 * showAd on the ad clock. showAd attaches the banner or shows the window; then relayoutPushAdFrame
 * places it and the controller loads the title and HTML. Frame-change and window-close
 * notifications keep a banner placed and report a closed popup.
 */
#include "MyPushAdOperator.h"

#include "MyPushAdBoxView.h"
#include "MyPushAdClock.h"
#include "MyPushAdLog.h"
#include "MyPushAdPopupWindow.h"
#include "MyPushAdViewController.h"

#include "platform/appkit/FrameChangeNotifier.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// One popup window for every operator, held in a function-local static; as a QPointer it turns
// null once the window is deleted, so a later operator makes a new one.
QPointer<MyPushAdPopupWindow>& sharedWindow()
{
    static QPointer<MyPushAdPopupWindow> window;
    return window;
}

// The leading integer of a text, kept within 32 bits, as version pieces compare.
int intValue(const QString& text)
{
    // Skips leading white space, takes one optional sign, then ASCII digits only, and any other
    // character ends the number. The scan saturates at INT_MAX + 1 so that the sign can still give
    // INT_MIN: " -99999999999x" gives INT_MIN, "+12a" gives 12, and empty or digitless text gives
    // 0.
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i)
        value = std::min<qint64>(value * 10 + (text.at(i).unicode() - '0'), qint64(INT_MAX) + 1);
    value = negative ? -value : value;
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// Rounds to the nearest integer and holds it within half the int range, with NaN giving 0;
// bannerFrame clamps the result again to the host.
int clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    return int(std::clamp(std::round(value), double(INT_MIN / 2), double(INT_MAX / 2)));
}
} // namespace

// Fixed names: the first two are the notifications this operator posts, the next four the keys of
// their user info, and versionKey and countKey the user-defaults entries that count showings.
QString MyPushAdOperator::willShowNotificationName() { return QStringLiteral("PAUPushAdWillShowNotification"); }
QString MyPushAdOperator::didCloseNotificationName() { return QStringLiteral("PAUPushAdDidCloseNotification"); }
QString MyPushAdOperator::infoKey() { return QStringLiteral("PAUPushAdInfoKey"); }
QString MyPushAdOperator::isPopupWindowKey() { return QStringLiteral("PAUPushAdIsPopupWindowKey"); }
QString MyPushAdOperator::hostViewKey() { return QStringLiteral("PAUPushAdHostViewKey"); }
QString MyPushAdOperator::popupWindowKey() { return QStringLiteral("PAUPushAdPopupWindowKey"); }
QString MyPushAdOperator::versionKey() { return QStringLiteral("PAUMyPushAdVersionKey"); }
QString MyPushAdOperator::countKey() { return QStringLiteral("PAUMyPushAdCountKey"); }

MyPushAdPopupWindow* MyPushAdOperator::sharedPopupAdWindow()
{
    return sharedWindow();
}

// Deleting through the QPointer nulls the shared pointer; with no window the delete is of null and
// does nothing.
void MyPushAdOperator::discardSharedPopupAdWindow()
{
    delete sharedWindow().data();
}

// Turns on frame-change notifications for the host first, so that
// handleViewFrameDidChangeNotification hears when the host resizes; a null host makes an operator
// that can only use the popup.
std::unique_ptr<MyPushAdOperator> MyPushAdOperator::createInstanceWithHostView(QWidget* hostView)
{
    if (hostView)
        platform::FrameChangeNotifier::setPostsFrameChangedNotifications(hostView, true);
    return std::unique_ptr<MyPushAdOperator>(new MyPushAdOperator(hostView));
}

// Takes up the shared popup window if one already exists; otherwise prepareToShowAd creates it.
MyPushAdOperator::MyPushAdOperator(QWidget* hostView)
    : m_hostView(hostView)
    , m_popupAdWindow(sharedWindow())
{
    startObservingNotifications();
}

// Cancels a pending show first, since the scheduled callback uses this operator, then drops both
// observers.
MyPushAdOperator::~MyPushAdOperator()
{
    MyPushAdClock::clock().cancel(m_showTimer);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void MyPushAdOperator::startObservingNotifications()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    // Both observers listen to every sender (nullptr); the handlers pick out this operator's own
    // host and window.
    center.addObserver(this, platform::FrameChangeNotifier::notificationName(), nullptr,
                       [this](const platform::Notification& n) { handleViewFrameDidChangeNotification(n); });
    center.addObserver(this, MyPushAdPopupWindow::willCloseNotificationName(), nullptr,
                       [this](const platform::Notification& n) { handleWindowWillCloseNotification(n); });
}

MyPushAdPopupWindow* MyPushAdOperator::popupAdWindow() const
{
    return m_popupAdWindow;
}

// Splits both versions at 'a': they differ when the part before the first 'a' or the number of
// parts differs, or when the second parts' leading integers differ. "3a5" against "3a7" differs;
// "3a5a1" against "3a5a2" does not, since later parts are not compared.
bool MyPushAdOperator::versionsDiffer(const QString& stored, const QString& version)
{
    const QStringList s = stored.split(QLatin1Char('a'));
    const QStringList v = version.split(QLatin1Char('a'));
    if (s.first() != v.first() || s.size() != v.size())
        return true;
    return s.size() >= 2 && intValue(s.at(1)) != intValue(v.at(1));
}

// A non-positive side gives an empty size. Without a screen the primary one is used, and with none
// at all each side is capped at kFallbackLimit; the available geometry is held at least 1 x 1. A
// described 100000 x 100000 on an available 1920 x 1040 gives 1920 x 1040.
QSize MyPushAdOperator::boundedAdSize(qint64 width, qint64 height, const QScreen* screen)
{
    if (width <= 0 || height <= 0)
        return QSize();
    // An ad larger than the screen shows nothing more, and the page behind
    // it would cost memory in proportion to its area: a described size of
    // 100000 x 100000 is cut down before any view takes it.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize limit = screen ? screen->availableGeometry().size().expandedTo(QSize(1, 1)) : QSize(kFallbackLimit, kFallbackLimit);
    return QSize(int(std::min<qint64>(width, limit.width())), int(std::min<qint64>(height, limit.height())));
}

// A banner is measured against its host's screen, anything else against the popup window's; null
// lets boundedAdSize fall back to the primary screen.
QScreen* MyPushAdOperator::adScreen() const
{
    if (m_pushAdViewController && m_pushAdViewController->pushAdMode() == MyPushAdViewController::BannerMode && m_hostView)
        return m_hostView->screen();
    if (m_popupAdWindow)
        return m_popupAdWindow->screen();
    return nullptr;
}

// embed picks one of eight places: 1 top right, 2 right middle, 3 bottom right, 4 bottom middle, 5
// bottom left, 6 left middle, 7 top left, 8 top middle, and any other value leaves the ad at the
// bottom left. ox and oy are distances from the edges it sits against; for the centred places they
// shift it left or down.
QRect MyPushAdOperator::bannerFrame(qint64 embed, const QSize& hostSize, const QSize& describedSize, qint64 offsetx,
                                    qint64 offsety)
{
    // A banner lives inside its host: larger than the host it would cover
    // it, and its close element could end up out of view with no way to
    // take the banner away. It is cut to the host and kept within it.
    const QSize adSize = describedSize.boundedTo(hostSize.expandedTo(QSize(0, 0)));
    const double W = hostSize.width(), H = hostSize.height();
    const double w = adSize.width(), h = adSize.height();
    const double ox = double(offsetx), oy = double(offsety);
    // The places are told with y counting up from the bottom edge.
    double x = 0, y = 0;
    switch (embed) {
    case 1: x = W - w - ox; y = H - h - oy; break;
    case 2: x = W - w - ox; y = H / 2 - h / 2 - oy; break;
    case 3: x = W - w - ox; y = oy; break;
    case 4: x = W / 2 - w / 2 - ox; y = oy; break;
    case 5: x = ox; y = oy; break;
    case 6: x = ox; y = H / 2 - h / 2 - oy; break;
    case 7: x = ox; y = H - h - oy; break;
    case 8: x = W / 2 - w / 2 - ox; y = H - h - oy; break;
    default: break;
    }
    const int left = std::clamp(clampToInt(x), 0, std::max(0, hostSize.width() - adSize.width()));
    // Turns the bottom-up y into a top-down one, then keeps the frame inside the host. Host 800 x
    // 600, ad 300 x 100, embed 3, offsets 10 and 20: x = 490, y = 20, top = 600 - 20 - 100 = 480,
    // so the frame is (490, 480, 300, 100).
    const int top = std::clamp(clampToInt(H - y - h), 0, std::max(0, hostSize.height() - adSize.height()));
    return QRect(left, top, adSize.width(), adSize.height());
}

void MyPushAdOperator::processShowAdIfNeededWithPushAdInfo(const std::shared_ptr<MyPushAdInfo>& info)
{
    // Only the first description is taken: the flag is set once a non-null one is stored, even
    // when the ad is disabled or over its count, so later calls return here.
    if (m_isProcessShowAdRequested)
        return;
    PAU_VERIFY(!m_myPushAdInfo);
    m_myPushAdInfo = info;
    if (!m_myPushAdInfo) {
        PAU_FATAL();
        return;
    }
    m_isProcessShowAdRequested = true;
    if (!m_myPushAdInfo->enable) {
        PAU_LOG(QStringLiteral("PAU Disabled."));
        return;
    }
    // An ad without a version is not counted in user defaults and is always prepared.
    if (!m_myPushAdInfo->version.isEmpty() && !countShowing(*m_myPushAdInfo))
        return;
    prepareToShowAd();
}

// Counts showings per version in user defaults and says whether one more is allowed. With nothing
// stored, the version is recorded with a count of 1 and the ad shows without checking info.count.
// A new version resets the count to 0; with info.count 3 the next three calls then return true
// (count 1, 2, 3) and the fourth false. Each change is synchronized at once.
bool MyPushAdOperator::countShowing(const MyPushAdInfo& info)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const QString stored = defaults.string(versionKey());
    if (stored.isEmpty()) {
        defaults.setValue(versionKey(), info.version);
        defaults.setValue(countKey(), 1);
        defaults.synchronize();
        return true;
    }
    if (versionsDiffer(stored, info.version)) {
        defaults.setValue(versionKey(), info.version);
        defaults.setValue(countKey(), 0);
        defaults.synchronize();
    }
    const qint64 shown = defaults.integer(countKey());
    if (shown >= info.count)
        return false;
    defaults.setValue(countKey(), shown + 1);
    defaults.synchronize();
    return true;
}

void MyPushAdOperator::prepareToShowAd()
{
    if (!m_myPushAdInfo) {
        PAU_FATAL();
        return;
    }
    const MyPushAdInfo& info = *m_myPushAdInfo;
    info.doCheck();

    PAU_VERIFY(!m_pushAdViewController);
    if (!m_pushAdViewController) {
        // Banner mode needs both a host and a positive embed; a positive embed without a host
        // falls into popup mode, which showAd then declines to show.
        const qint64 mode = (m_hostView && info.embed > 0) ? MyPushAdViewController::BannerMode : MyPushAdViewController::PopupMode;
        m_pushAdViewController = MyPushAdViewController::createInstanceWithPushAdMode(mode);
        m_pushAdViewController->setDelegate(this);
    }
    if (info.width > 0 && info.height > 0) {
        QSize size = boundedAdSize(info.width, info.height, adScreen());
        // A banner is also cut to its host's current size; relayoutPushAdFrame cuts it again on
        // each host resize.
        if (m_pushAdViewController->pushAdMode() == MyPushAdViewController::BannerMode && m_hostView)
            size = size.boundedTo(m_hostView->size());
        m_pushAdViewController->changeViewSize(size);
    }

    if (m_pushAdViewController->pushAdMode() == MyPushAdViewController::PopupMode) {
        // The first popup operator creates the shared window around its own controller; later ones
        // only point m_popupAdWindow at that window.
        if (!sharedWindow()) {
            MyPushAdPopupWindow* window = MyPushAdPopupWindow::windowWithContentViewController(m_pushAdViewController.get());
            window->setLevel(MyPushAdPopupWindow::kFloatingWindowLevel);
            sharedWindow() = window;
        }
        if (!m_popupAdWindow)
            m_popupAdWindow = sharedWindow();
    }

    if (info.delay < 0)
        return; // never shown
    m_showTimer = MyPushAdClock::clock().schedule(double(info.delay), [this] {
        // Cleared before showAd so that the destructor no longer cancels a timer that has already
        // fired.
        m_showTimer = 0;
        showAd();
    });
}

bool MyPushAdOperator::isAdShownAsBanner() const
{
    return m_pushAdViewController && m_pushAdViewController->view() && m_hostView && m_myPushAdInfo &&
           m_myPushAdInfo->embed > 0;
}

void MyPushAdOperator::showAd()
{
    if (!m_myPushAdInfo || !m_pushAdViewController)
        return;
    const QString title = m_myPushAdInfo->localizedTitle();
    const QString html = m_myPushAdInfo->localizedHtmlString();
    MyPushAdBoxView* view = m_pushAdViewController->view();

    if (isAdShownAsBanner()) {
        // Reparents only when the view is not yet in the host, so repeated showAd calls post
        // will-show once per placement.
        if (view->parentWidget() != m_hostView) {
            postPushAdWillShowNotification();
            view->setParent(m_hostView);
            view->show();
            view->raise();
        }
    } else {
        if (m_myPushAdInfo->embed != 0)
            return; // its host view is gone
        MyPushAdPopupWindow* window = m_popupAdWindow;
        // The will-show notification is posted even when the popup is already visible, but then
        // nothing is reshown, laid out or reloaded.
        const bool wasVisible = window && window->isVisible();
        postPushAdWillShowNotification();
        if (wasVisible)
            return;
        if (window) {
            window->show();
            window->raise();
            window->activateWindow();
        }
    }
    relayoutPushAdFrame();
    m_pushAdViewController->loadDataWithTitle(title, html);
}

// A banner is sized from the described size on every call, so it follows the host; a popup is
// centred on its screen's available area and keeps its current size when none is described. An
// available area of 1920 x 1040 at 0, 0 with content of 600 x 400 puts the window at (660, 320).
void MyPushAdOperator::relayoutPushAdFrame()
{
    if (!m_myPushAdInfo || !m_pushAdViewController)
        return;
    const MyPushAdInfo& info = *m_myPushAdInfo;
    if (isAdShownAsBanner()) {
        const QSize ad = boundedAdSize(info.width, info.height, m_hostView->screen());
        m_pushAdViewController->view()->setGeometry(bannerFrame(info.embed, m_hostView->size(), ad, info.offsetx, info.offsety));
        return;
    }
    MyPushAdPopupWindow* window = m_popupAdWindow;
    if (!window || info.embed != 0)
        return;
    QSize content = window->size();
    if (info.width > 0 && info.height > 0)
        content = boundedAdSize(info.width, info.height, window->screen());
    if (QScreen* screen = window->screen()) {
        const QRect visible = screen->availableGeometry();
        const QPoint origin(visible.x() + (visible.width() - content.width()) / 2,
                            visible.y() + (visible.height() - content.height()) / 2);
        window->setGeometry(QRect(origin, content));
    } else {
        window->setGeometry(QRect(QPoint(0, 0), content));
        PAU_LOG(MyPushAdLog::fatalErrorGotMessage());
    }
}

// Only a banner is closed here: its view leaves the host and did-close is posted, while a popup's
// closing is reported by handleWindowWillCloseNotification.
void MyPushAdOperator::pushAdViewControllerCloseButtonDidClick(MyPushAdViewController* controller)
{
    PAU_VERIFY(controller == m_pushAdViewController.get());
    if (!isAdShownAsBanner())
        return;
    MyPushAdBoxView* view = m_pushAdViewController->view();
    PAU_VERIFY(view->parentWidget() == m_hostView);
    view->hide();
    view->setParent(nullptr);
    postPushAdDidCloseNotification();
}

void MyPushAdOperator::postPushAdWillShowNotification()
{
    MyPushAdBoxView* view = m_pushAdViewController ? m_pushAdViewController->view() : nullptr;
    PAU_VERIFY(view);
    platform::NotificationCenter::defaultCenter().post(willShowNotificationName(), view, composeNotificationUserInfo(),
                                                       QVariant::fromValue<QWidget*>(view));
}

void MyPushAdOperator::postPushAdDidCloseNotification()
{
    MyPushAdBoxView* view = m_pushAdViewController ? m_pushAdViewController->view() : nullptr;
    PAU_VERIFY(view);
    platform::NotificationCenter::defaultCenter().post(didCloseNotificationName(), view, composeNotificationUserInfo(),
                                                       QVariant::fromValue<QWidget*>(view));
}

// Empty without an ad description; otherwise it holds the description, whether the ad is a popup
// (the negation of isAdShownAsBanner), and the host and window only when they exist.
QVariantMap MyPushAdOperator::composeNotificationUserInfo() const
{
    if (!m_myPushAdInfo)
        return {};
    QVariantMap info;
    info.insert(infoKey(), QVariant::fromValue(m_myPushAdInfo));
    info.insert(isPopupWindowKey(), !isAdShownAsBanner());
    if (m_hostView)
        info.insert(hostViewKey(), QVariant::fromValue<QWidget*>(m_hostView));
    if (m_popupAdWindow)
        info.insert(popupWindowKey(), QVariant::fromValue<QWidget*>(m_popupAdWindow.data()));
    return info;
}

// Only frame changes of this operator's own host move a shown banner.
void MyPushAdOperator::handleViewFrameDidChangeNotification(const platform::Notification& notification)
{
    if (m_hostView && notification.sender == m_hostView.data() && isAdShownAsBanner())
        relayoutPushAdFrame();
}

void MyPushAdOperator::handleWindowWillCloseNotification(const platform::Notification& notification)
{
    // Posts did-close only for this operator's own window and only while it is still visible, so
    // closing a window that is already hidden reports nothing.
    if (m_popupAdWindow && notification.sender == m_popupAdWindow.data() && m_popupAdWindow->isVisible())
        postPushAdDidCloseNotification();
}
