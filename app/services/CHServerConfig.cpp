/*
 * Fetches the server configuration file and acts on it: the fetch's result is posted as a success
 * or failure notification that this same object observes, and the success handler stores the
 * configuration, then runs the version check, ad settings and push ad scheduling. The constructor
 * registers those observers, so postConfigInfoRequest only has an effect on an object that has
 * been constructed; the shared instance comes from a singleton slot. Shared state ties the steps
 * together: m_info holds the accepted configuration, m_alertType marks which alert is up (0 none,
 * 1 new-version reminder, 2 push ad), and m_pushAdCalls tracks deferred push ad calls by key.
 * Choices and push ad counts persist in user defaults between launches.
 */
#include "CHServerConfig.h"

#include "CHOpeningURL.h"
#include "CHPromoAppsWindowManager.h"
#include "CHServerConfigDelegate.h"
#include "CHServerConfigFetcher.h"
#include "CHServerConfigInfo.h"
#include "CHServiceAddress.h"
#include "CHSingletonSlot.h"
#include "CHStringsTable.h"
#include "CHUserAnalytics.h"
#include "PHProgressHUD.h"
#include "PromoAppsInfo.h"

#include "UtilModule/CommonUtil.h"

#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeferredPerform.h"
#include "platform/foundation/ExceptionGuard.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QWidget>

namespace {
// Build setting: the ad network identifier stored on the first launch.
const QString kDefaultAdmobId;
// User-defaults keys: the ad identifier and switch, whether the backup data address is in use, and
// the push ad version with how many times that version's ad has been shown.
const QString kStoredAdmobIdKey = QStringLiteral("kCHSCUDKeyAdmobId");
const QString kStoredAdEnableKey = QStringLiteral("kCHSCUDKeyAdEnable");
const QString kStoredUseBackupDataKey = QStringLiteral("kCHSCUDKeyUseBackupData");
const QString kPushAdVersionKey = QStringLiteral("kCHSCUDKeyPushAdVersion");
const QString kPushAdCountKey = QStringLiteral("kCHSCUDKeyPushAdAlreadyDisplayedCount");
// Prefix of each deferred push ad call's key; a serial number is appended so every scheduled call
// has a key of its own.
const QString kShowPushAdKey = QStringLiteral("serverConfigShowPushAdIfNeeded");
// How often a push ad that came due under a modal window looks again.
constexpr int kModalRecheckMs = 200;

// Test override of the running version; while it holds no value, the bundle's short version is
// used.
std::optional<QString>& runningVersionOverride()
{
    static std::optional<QString> version;
    return version;
}

QString runningVersion()
{
    return runningVersionOverride() ? *runningVersionOverride() : platform::Bundle::shortVersion();
}

// Localized text for a key, looked up in the named strings table used for the alerts' titles and
// buttons.
QString dadeziString(const QString& key)
{
    return CHStringsTable::named(QStringLiteral("dadezistrings")).localizedString(key);
}

// The whole leading number of a text, as the settings' integer reading
// does it: 0 when the text does not start with one.
qint64 leadingInteger(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    // Only the sign and digits are kept. For example, " 12abc" becomes "12", giving 12; "abc"
    // keeps nothing, and "-" alone keeps just the sign; toLongLong reads both as 0, as it also
    // does on overflow.
    if (end < trimmed.size() && (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+')))
        ++end;
    while (end < trimmed.size() && trimmed[end].isDigit())
        ++end;
    return trimmed.left(end).toLongLong();
}

// The main window's content, where the loading HUD goes.
QWidget* mainWindowContent()
{
    // The active window is preferred; otherwise the first visible top-level widget is used. The
    // result is null when there is neither, and callers then do nothing.
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            if (candidate->isVisible()) {
                window = candidate;
                break;
            }
        }
    }
    return window;
}
} // namespace

QString CHServerConfig::requestSuccessNotification() { return QStringLiteral("kCHSCRequestNotificationSuccess"); }
QString CHServerConfig::requestFailedNotification() { return QStringLiteral("kCHSCRequestNotificationFailed"); }
QString CHServerConfig::requestTypeKey() { return QStringLiteral("kCHSCRequestType"); }
QString CHServerConfig::requestDataKey() { return QStringLiteral("kCHSCRequestData"); }
QString CHServerConfig::parseErrorDomain() { return QStringLiteral("kCHSCRequestParseErrorDomain"); }
QString CHServerConfig::configFilePath() { return QStringLiteral("/mac/velumo/cfg.xml"); }

// Made on first use through the singleton slot; later calls return the same object.
CHServerConfig* CHServerConfig::sharedCHServerConfig()
{
    return CHSingletonSlot<CHServerConfig>::shared([] { return new CHServerConfig; });
}

CHServerConfig* CHServerConfig::alloc()
{
    return CHSingletonSlot<CHServerConfig>::allocate([] { return new CHServerConfig; });
}

CHServerConfig* CHServerConfig::sharedCHServerConfigIfMade()
{
    return CHSingletonSlot<CHServerConfig>::existing();
}

void CHServerConfig::setRunningVersionForTesting(std::optional<QString> version)
{
    runningVersionOverride() = std::move(version);
}

CHServerConfig::CHServerConfig()
{
    // Runs under the exception guard so a failing step cannot abort construction. The terminate
    // observer undoes the observers added in appStartNotification. The build's ad identifier is
    // stored, and ads switched on, only on the first run and only when the build setting has a
    // value.
    platform::exceptionGuard([this] {
        setDelegate(nullptr);
        appStartNotification();
        platform::NotificationCenter::defaultCenter().addObserver(
            this, platform::Application::willTerminateNotification(), nullptr,
            [this](const platform::Notification& n) { appEndNotification(n); });
        if (CHAppRunCount() == 1 && !kDefaultAdmobId.isEmpty()) {
            auto& defaults = platform::UserDefaults::standard();
            defaults.setValue(kStoredAdmobIdKey, kDefaultAdmobId);
            defaults.synchronize();
            defaults.setValue(kStoredAdEnableKey, QStringLiteral("1"));
            defaults.synchronize();
        }
    });
}

void CHServerConfig::setFetcher(std::unique_ptr<CHServerConfigFetcher> fetcher)
{
    m_fetcher = std::move(fetcher);
}

void CHServerConfig::appStartNotification()
{
    platform::exceptionGuard([this] {
        (void)platform::UserDefaults::standard().value(kStoredAdmobIdKey);
        // Starts with no alert marked, so the first reminder or push ad alert is allowed to show.
        setCurrentShowingAlertType(0);
        auto& center = platform::NotificationCenter::defaultCenter();
        center.addObserver(this, requestSuccessNotification(), nullptr,
                           [this](const platform::Notification& n) { serverConfigRequestSuccess(n); });
        center.addObserver(this, requestFailedNotification(), nullptr,
                           [this](const platform::Notification& n) { serverConfigRequestFailed(n); });
    });
}

void CHServerConfig::appEndNotification(const platform::Notification& notification)
{
    // On termination the request observers are removed and any alert mark is cleared.
    platform::exceptionGuard([this, &notification] {
        platform::nsLog(QStringLiteral("CHServerConfig <=> appEndNotification notification:%1").arg(notification.name));
        auto& center = platform::NotificationCenter::defaultCenter();
        center.removeObserver(this, requestSuccessNotification());
        center.removeObserver(this, requestFailedNotification());
        if (m_alertType != 0)
            m_alertType = 0;
    });
}

void CHServerConfig::postConfigInfoRequest()
{
    platform::exceptionGuard([this] {
        // A fetcher injected with setFetcher is kept; otherwise the HTTP fetcher is made on the
        // first request and reused afterwards.
        if (!m_fetcher)
            m_fetcher = CHServerConfigFetcher::makeHTTPFetcher();
        const QUrl url = CHServiceAddress::urlForPath(configFilePath());
        // The service lives as long as the process, so the completion may
        // hold it.
        m_fetcher->fetch(url, [this](const CHServerConfigFetcher::Result& result) {
            // A transport error goes out as a failure notification carrying the error; otherwise
            // the body is parsed.
            if (result.error)
                notifyObserverWithSuccess(false, kConfigFileRequestType, QVariant::fromValue(*result.error));
            else
                handleConfigResponse(result.body);
        });
    });
}

void CHServerConfig::handleConfigResponse(const std::optional<QByteArray>& body)
{
    // A missing body and XML that does not parse both end up as a failure with no data, which
    // notifyObserverWithSuccess replaces with a parse error.
    std::shared_ptr<CHServerConfigInfo> info = body ? CHServerConfigInfo::fromXMLData(*body) : nullptr;
    if (!info) {
        notifyObserverWithSuccess(false, kConfigFileRequestType, {});
        return;
    }
    notifyObserverWithSuccess(true, kConfigFileRequestType, QVariant::fromValue(info));
}

void CHServerConfig::notifyObserverWithSuccess(bool success, int requestType, const QVariant& dataOrError)
{
    QVariantMap info;
    info.insert(requestTypeKey(), requestType);
    // Invalid or null data is replaced by a parse error, so every posted notification carries a
    // data entry.
    if (dataOrError.isValid() && !dataOrError.isNull())
        info.insert(requestDataKey(), dataOrError);
    else
        info.insert(requestDataKey(), QVariant::fromValue(VNError::make(parseErrorDomain(), kParseErrorCode)));
    platform::NotificationCenter::defaultCenter().post(
        success ? requestSuccessNotification() : requestFailedNotification(), this, info);
}

void CHServerConfig::serverConfigRequestSuccess(const platform::Notification& notification)
{
    // Whatever goes wrong while acting on the configuration, the delegate
    // still hears of the download.
    platform::exceptionGuard([this, &notification] {
        const QVariant type = notification.userInfo.value(requestTypeKey());
        const QVariant data = notification.userInfo.value(requestDataKey());
        // Only a configuration-type notification whose data holds a configuration pointer is acted
        // on; a null pointer is skipped as well.
        if (type.isValid() && type.toInt() == kConfigFileRequestType &&
            data.metaType() == QMetaType::fromType<std::shared_ptr<CHServerConfigInfo>>()) {
            if (auto info = data.value<std::shared_ptr<CHServerConfigInfo>>()) {
                setServerConfigInfo(std::move(info));
                serverConfigHandleConfigIfNeeded();
            }
        }
    });
    // Called outside the guard, so the delegate hears even if acting on the configuration threw.
    // It receives m_info, which is still the earlier configuration when this one was not accepted.
    if (m_delegate)
        m_delegate->serverConfigDownloadSuccess(m_info);
}

void CHServerConfig::serverConfigRequestFailed(const platform::Notification& notification)
{
    platform::exceptionGuard([&notification] {
        const QVariant type = notification.userInfo.value(requestTypeKey());
        if (type.isValid())
            platform::nsLog(QStringLiteral("CHServerConfig: config file Download Failed, type:%1").arg(type.toInt()));
    });
    // The delegate gets no error object, only the fact that the download failed.
    if (m_delegate)
        m_delegate->serverConfigDownloadFailed(nullptr);
}

QString CHServerConfig::textForUserLanguage(const QList<QPair<QString, QString>>& dictionary)
{
    // Without a language list the "default" entry is taken.
    const QVariantList languages = platform::UserDefaults::standard().array(QStringLiteral("AppleLanguages"));
    // Only the first preferred language is tried.
    const QString language = languages.isEmpty() ? QString() : languages.first().toString();
    QString fallback;
    // Example: with language "fr" and entries ("default","Hi"), ("fr","Salut"), the result is
    // "Salut". If the "fr" entry's text were empty, the result would be "Hi". With neither entry
    // present, an empty text is returned.
    for (const auto& entry : dictionary) {
        if (!language.isEmpty() && entry.first == language && !entry.second.isEmpty())
            return entry.second;
        if (entry.first == QLatin1String("default"))
            fallback = entry.second;
    }
    return fallback;
}

int CHServerConfig::runConfigAlert(const QString& title, const QString& defaultButton, const QString& text)
{
    // The alert is recorded as the current one, and the depth counter around runModal lets
    // isModalRunning report this alert while its loop runs. The returned code is compared against
    // FirstButton, the button passed as defaultButton.
    auto alert = std::make_shared<platform::Alert>();
    // The texts come from the server: shown as they stand, a link in them
    // is not one.
    alert->setTextFormat(Qt::PlainText);
    alert->setMessageText(title);
    alert->setInformativeText(text);
    alert->addButton(defaultButton);
    alert->addButton(dadeziString(QStringLiteral("取消")));
    setCurrentShowingAlerView(alert);
    ++m_configAlertDepth;
    const int result = alert->runModal();
    --m_configAlertDepth;
    return result;
}

void CHServerConfig::serverConfigHandleConfigIfNeeded()
{
    platform::exceptionGuard([this] {
        if (!m_info)
            return;
        // The alert below runs its own event loop: hold the configuration.
        const std::shared_ptr<CHServerConfigInfo> info = m_info;
        auto& defaults = platform::UserDefaults::standard();

        // An empty running version or server version skips the comparison, and the stored backup
        // flag is left as it was.
        const QString running = runningVersion();
        if (!running.isEmpty() && !info->appVersion.isEmpty()) {
            switch (CommonUtil::versionStringCompareWith(running, info->appVersion)) {
            case CommonUtil::ComparisonResult::Ascending: {
                defaults.setValue(kStoredUseBackupDataKey, false);
                defaults.synchronize();
                const QString whatsNew = textForUserLanguage(info->appWhatsNewDict);
                // The reminder shows only when no other configuration alert is marked; type 1
                // tells handleAlertResult which link to open.
                if (m_alertType == 0) {
                    m_alertType = 1;
                    const int result = runConfigAlert(dadeziString(QStringLiteral("有新版本啦")),
                                                      dadeziString(QStringLiteral("马上去下载")), whatsNew);
                    handleAlertResult(result == platform::Alert::FirstButton);
                }
                break;
            }
            case CommonUtil::ComparisonResult::Descending:
                // Changes the shared configuration, so later readers of m_info see the backup data
                // address.
                info->dataUrl = info->dataUrlBackup;
                defaults.setValue(kStoredUseBackupDataKey, true);
                defaults.synchronize();
                break;
            case CommonUtil::ComparisonResult::Same:
                defaults.setValue(kStoredUseBackupDataKey, false);
                defaults.synchronize();
                break;
            }
        }

        // Empty server values leave the stored ad identifier and switch unchanged.
        if (!info->adAdmobId.isEmpty()) {
            defaults.setValue(kStoredAdmobIdKey, info->adAdmobId);
            defaults.synchronize();
        }
        if (!info->adEnable.isEmpty()) {
            defaults.setValue(kStoredAdEnableKey, info->adEnable);
            defaults.synchronize();
        }

        // The push ad is scheduled only for the exact value "1".
        if (info->pushAdEnable == QLatin1String("1"))
            schedulePushAd(*info);
    });
}

void CHServerConfig::schedulePushAd(const CHServerConfigInfo& info)
{
    auto& defaults = platform::UserDefaults::standard();
    const QString storedVersion = defaults.string(kPushAdVersionKey);
    // A push ad version seen for the first time, or one that compares Ascending against the stored
    // version, starts the shown count again at 0.
    if (storedVersion.isEmpty() ||
        CommonUtil::versionStringCompareWith(storedVersion, info.pushAdVersion) == CommonUtil::ComparisonResult::Ascending) {
        defaults.setValue(kPushAdCountKey, 0);
        defaults.setValue(kPushAdVersionKey, info.pushAdVersion);
        defaults.synchronize();
    }
    // An empty delay means 1 second; "5s" gives 5000 ms; "abc" gives 0, so the call fires at once.
    // Negative values clamp to 0 and large ones to 2147483 s, so the 2147483000 ms product still
    // fits in an int.
    const qint64 delaySeconds = info.pushAdDelay.isEmpty() ? 1 : leadingInteger(info.pushAdDelay);
    const int delayMs = int(std::clamp<qint64>(delaySeconds, 0, qint64(INT_MAX / 1000)) * 1000);
    performPushAdWhenNoModal(delayMs, false);
}

bool CHServerConfig::isModalRunning() const
{
    // This object's own alerts count first; after that a widget modal is only checked when a
    // QApplication exists, since a bare core application has no widgets.
    if (m_configAlertDepth > 0)
        return true;
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    return application && QApplication::activeModalWidget();
}

void CHServerConfig::performPushAdWhenNoModal(int delayMs, bool waitingForModal)
{
    // Each configuration's push ad is a call of its own: a second one
    // scheduled while the first waits must not replace it.
    // Calls cancelled from outside are forgotten.
    for (auto it = m_pushAdCalls.begin(); it != m_pushAdCalls.end();) {
        // Keys whose calls have already run or were cancelled elsewhere are dropped, so the map
        // only holds live calls.
        if (platform::DeferredPerform::shared().isPending(this, it.key()))
            ++it;
        else
            it = m_pushAdCalls.erase(it);
    }
    const QString key = kShowPushAdKey + QString::number(++m_pushAdSerial);
    // The value records whether this call is a recheck waiting for a modal window to close;
    // pushAdsWaitingForModal counts those.
    m_pushAdCalls.insert(key, waitingForModal);
    platform::DeferredPerform::shared().perform(this, key, [this, key] {
        // The fired call's key is dropped before anything else, so a recheck scheduled from here
        // is the only entry for this ad.
        m_pushAdCalls.remove(key);
        if (isModalRunning()) {
            // Came due inside a modal loop (the reminder, say): it shows
            // once that window is gone, not counted and lost meanwhile.
            performPushAdWhenNoModal(kModalRecheckMs, true);
            return;
        }
        serverConfigShowPushAdIfNeeded();
    }, delayMs);
}

bool CHServerConfig::hasPendingPushAd() const
{
    for (auto it = m_pushAdCalls.cbegin(); it != m_pushAdCalls.cend(); ++it) {
        // Asks the deferred-call service rather than trusting the map, because calls can be
        // cancelled outside this object.
        if (platform::DeferredPerform::shared().isPending(this, it.key()))
            return true;
    }
    return false;
}

int CHServerConfig::pushAdsWaitingForModal() const
{
    int waiting = 0;
    for (auto it = m_pushAdCalls.cbegin(); it != m_pushAdCalls.cend(); ++it) {
        if (it.value() && platform::DeferredPerform::shared().isPending(this, it.key()))
            ++waiting;
    }
    return waiting;
}

void CHServerConfig::serverConfigShowPushAdIfNeeded()
{
    platform::exceptionGuard([this] {
        if (!m_info)
            return;
        const std::shared_ptr<CHServerConfigInfo> info = m_info;
        auto& defaults = platform::UserDefaults::standard();
        bool isNumber = false;
        // A stored count that is not a number counts as 0.
        qint64 shown = defaults.value(kPushAdCountKey).toString().trimmed().toLongLong(&isNumber);
        if (!isNumber)
            shown = 0;
        // Example: with pushAdCount "3", a shown count of 3 returns here; a shown count of 2 shows
        // the ad and stores 3. An empty count never shows.
        if (info->pushAdCount.isEmpty() || shown >= leadingInteger(info->pushAdCount))
            return;
        // Both window dimensions given select the promo window; otherwise a plain alert is used,
        // but only when no other alert is marked.
        if (!info->pushAdPromoWindowWidth.isEmpty() && !info->pushAdPromoWindowHeight.isEmpty()) {
            showPushAdPromoWindow();
        } else if (m_alertType == 0) {
            m_alertType = 2;
            const QString title = textForUserLanguage(info->pushAdTitleDict);
            const QString message = textForUserLanguage(info->pushAdMessageDict);
            const int result = runConfigAlert(title, dadeziString(QStringLiteral("去看看")), message);
            handleAlertResult(result == platform::Alert::FirstButton);
        }
        defaults.setValue(kPushAdCountKey, shown + 1);
        defaults.synchronize();
    });
}

void CHServerConfig::handleAlertResult(bool confirmed)
{
    // The alert is over before its link opens, so a failure while opening
    // cannot keep every later alert away.
    const int type = m_alertType;
    // Alert type and configuration are copied before the alert state is cleared.
    const std::shared_ptr<CHServerConfigInfo> info = m_info;
    setCurrentShowingAlerView(nullptr);
    m_alertType = 0;
    // A confirmed reminder opens the configuration's app link, or the store page when that link is
    // empty. A confirmed push ad alert opens its link only when one is given. Cancelling opens
    // nothing.
    if (type == 1 && confirmed) {
        QString link = info ? info->appUrl : QString();
        if (link.isEmpty())
            link = CHOpeningURL::storePageLink();
        CHOpeningURL::openInStore(QStringLiteral("NewAppVersionReminderConfirmed"), link, this);
    } else if (type == 2 && confirmed && info && !info->pushAdUrl.isEmpty()) {
        CHOpeningURL::openInStore(QStringLiteral("PushAdClicked"), info->pushAdUrl, this);
    }
}

void CHServerConfig::showPushAdPromoWindow()
{
    platform::exceptionGuard([this] {
        auto* manager = CHPromoAppsWindowManager::sharedCHPromoAppsWindowManager();
        // With no configuration, the manager is still called, with no info.
        if (!m_info) {
            manager->showWindowWithPromoAppsInfo(nullptr);
            return;
        }
        auto promo = PromoAppsInfo::promoAppsInfo();
        promo->setTitle(m_info->pushAdPromoTitle);
        promo->setUrl(m_info->pushAdPromoUrl.isEmpty() ? QUrl() : QUrl(m_info->pushAdPromoUrl));
        // Non-numeric width or height texts read as 0.
        promo->setContentFrame(QRectF(0, 0, m_info->pushAdPromoWindowWidth.toFloat(),
                                      m_info->pushAdPromoWindowHeight.toFloat()));
        promo->setCentered(true);
        manager->showWindowWithPromoAppsInfo(promo.get());
    });
}

void CHServerConfig::serverConfigShowLoadingHudWithText(const QString& text)
{
    platform::exceptionGuard([&text] {
        // Nothing is shown when no window can be found.
        QWidget* view = mainWindowContent();
        if (!view)
            return;
        PHProgressHUD* hud = PHProgressHUD::showHUDAddedTo(view, true);
        hud->setLabelText(text);
        // The HUD removes itself from the window when hidden, so repeated show and hide calls
        // leave none behind.
        hud->setRemoveFromSuperViewOnHide(true);
    });
}

void CHServerConfig::serverConfigHideLoadingHud()
{
    platform::exceptionGuard([] {
        // The window is looked up again at hide time, so the HUDs hidden are those on whichever
        // window is current then.
        if (QWidget* view = mainWindowContent())
            PHProgressHUD::hideAllHUDsForView(view, true);
    });
}
