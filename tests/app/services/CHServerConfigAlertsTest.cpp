/*
 * Tests how the shared server configuration acts on a received configuration: the new-version
 * reminder, the switch to backup data, push-ad alerts or the promotion window, stored ad settings,
 * per-language texts and the loading HUD. The fixture replaces alert display with a responder that
 * records each alert and answers with a preset button. It also collects opened URLs and announced
 * notifications and supplies a fake web view. TearDown undoes each of these, because the
 * configuration, promotion manager and defaults are singletons shared by every test.
 * Configurations enter through notifyObserverWithSuccess, and the event loop is then pumped until
 * no push ad is pending, since push ads are scheduled rather than shown inline.
 */
#include "CHOpeningURL.h"
#include "CHPromoAppsWindowController.h"
#include "CHPromoAppsWindowManager.h"
#include "CHServerConfig.h"
#include "CHServerConfigDelegate.h"
#include "CHServerConfigInfo.h"
#include "CHServerConfigSettings.h"
#include "CHStringsTable.h"
#include "CHUserAnalytics.h"
#include "FakeWebView.h"
#include "PHProgressHUD.h"

#include "StderrCapture.h"

#include "platform/appkit/Alert.h"
#include "platform/foundation/DeferredPerform.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {
// Stored-default keys that the tests read directly. SetUp removes all three, so each test starts
// with no backup flag, no shown-count and no push-ad version.
const QString kUseBackup = QStringLiteral("kCHSCUDKeyUseBackupData");
const QString kPushCount = QStringLiteral("kCHSCUDKeyPushAdAlreadyDisplayedCount");
const QString kPushVersion = QStringLiteral("kCHSCUDKeyPushAdVersion");

// Looks the key up in the "dadezistrings" table, so expected titles and buttons match whatever
// localization the run picks up.
QString dadezi(const char* key)
{
    return CHStringsTable::named(QStringLiteral("dadezistrings")).localizedString(QString::fromUtf8(key));
}

// Counts success callbacks, so tests can check that the delegate hears of every received
// configuration, including one whose handling throws.
class CountingConfigDelegate : public CHServerConfigDelegate {
public:
    void serverConfigDownloadSuccess(const std::shared_ptr<CHServerConfigInfo>&) override { ++successes; }
    int successes = 0;
};

// One alert as the responder saw it. type and storedAsCurrent are read from the configuration at
// that moment, so they show which alert kind it believed was up and whether it held this very
// alert as current.
struct ShownAlert {
    QString title;
    QString text;
    QStringList buttons;
    // Tests expect 1 while the new-version reminder is up and 2 while a push ad is up.
    int type;
    bool storedAsCurrent;
};

class ConfigAlerts : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& defaults = platform::UserDefaults::standard();
        defaults.setValue(QStringLiteral("dadEziCHAppRunCountKey"), 3);
        // Clears the push-ad counters, the backup flag and the ad settings, so every test starts
        // from "nothing stored"; StoredSettingsFunctions depends on that.
        for (const QString& key : {kUseBackup, kPushCount, kPushVersion, QStringLiteral("kCHSCUDKeyAdmobId"),
                                   QStringLiteral("kCHSCUDKeyAdEnable")})
            defaults.removeValue(key);
        CHUserAnalytics::sharedCHUserAnalytics();
        config = CHServerConfig::sharedCHServerConfig();
        // The configuration is a singleton: a leftover info or alert type from an earlier test
        // would otherwise carry over. A nonzero type alone holds back the reminder (see
        // ReminderWaitsForNoOtherAlert).
        config->setServerConfigInfo(nullptr);
        config->setCurrentShowingAlertType(0);
        config->setDelegate(&delegate);
        // Stands in for the modal box. The member answer is read at call time, so a test can
        // change it after SetUp and before the alert shows.
        platform::Alert::setTestResponder([this](const platform::Alert& alert) {
            alerts.append({alert.messageText(), alert.informativeText(), alert.buttonTitles(),
                           config->currentShowingAlertType(), config->currentShowingAlerView().get() == &alert});
            return answer;
        });
        // Collects URLs instead of launching them; tests compare the exact strings.
        CHOpeningURL::setURLOpener([this](const QUrl& url) { opened << url.toString(); });
        // Records each announcement's object as a string, for example "PushAdClicked - " followed
        // by the URL.
        platform::NotificationCenter::defaultCenter().addObserver(
            this, CHOpeningURL::notificationName(), nullptr,
            [this](const platform::Notification& n) { announced << n.object.toString(); });
        // With the fake, tests can inspect the loaded URL, the load count and the timeout without
        // any page loading.
        CHPromoAppsWindowController::setWebViewFactory(
            [](QWidget* parent) { return std::make_unique<FakeWebView>(parent); });
    }
    void TearDown() override
    {
        // Drops deferred work aimed at the configuration, so a push ad scheduled with a long delay
        // (3600 s in the last test) cannot fire during a later test.
        platform::DeferredPerform::shared().cancel(config);
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        platform::Alert::setTestResponder({});
        CHOpeningURL::setURLOpener({});
        CHServerConfig::setRunningVersionForTesting(std::nullopt);
        config->setDelegate(nullptr);
        CHPromoAppsWindowManager* promo = CHPromoAppsWindowManager::sharedCHPromoAppsWindowManager();
        // The window is closed before the factory is cleared, while the web view it holds is still
        // the fake one.
        promo->closeWindow();
        CHPromoAppsWindowController::setWebViewFactory({});
        // A window loaded here holds a fake web view: the next test gets a
        // controller that has loaded nothing, as a fresh process would.
        promo->setPromoAppsWindowController(std::make_unique<CHPromoAppsWindowController>());
    }

    // A configuration arrives, as the request announces it; any push ad it
    // schedules is let run.
    void receive(const std::shared_ptr<CHServerConfigInfo>& info)
    {
        // The same entry point a finished configuration request uses; the info travels wrapped in
        // a QVariant.
        config->notifyObserverWithSuccess(true, CHServerConfig::kConfigFileRequestType, QVariant::fromValue(info));
        settle();
    }
    // Lets every scheduled push ad run.
    void settle()
    {
        // The 20 s cap makes a push ad that never runs fail the assertions that follow, instead of
        // hanging the run.
        QDeadlineTimer deadline(20000);
        // Each round processes events for at most 50 ms, then rechecks whether any push ad is
        // still pending.
        while (config->hasPendingPushAd() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    // Builds a push-ad configuration with the given version and show limit. A delay of "0" makes
    // it come due on a following event-loop turn. The message has an "en-XX" entry besides the
    // default; the tests expect the default text.
    static std::shared_ptr<CHServerConfigInfo> pushAd(const QString& version, const QString& count)
    {
        auto info = CHServerConfigInfo::configInfo();
        info->pushAdEnable = QStringLiteral("1");
        info->pushAdVersion = version;
        info->pushAdCount = count;
        info->pushAdDelay = QStringLiteral("0");
        info->pushAdTitleDict = {{"default", "Look"}};
        info->pushAdMessageDict = {{"en-XX", "Other"}, {"default", "A new program"}};
        // Tests expect the opener to receive this address with its scheme replaced by the store
        // scheme and its host and path unchanged.
        info->pushAdUrl = QStringLiteral("https://store.velumo.invalid/app/other");
        return info;
    }

    CHServerConfig* config = nullptr;
    CountingConfigDelegate delegate;
    // The second button cancels both the reminder and a push ad, so by default nothing is opened.
    int answer = platform::Alert::SecondButton;
    QList<ShownAlert> alerts;
    QStringList opened;
    QStringList announced;
};
} // namespace

TEST_F(ConfigAlerts, VersionCheckRemindsSwitchesToBackupOrDoesNothing)
{
    // For each running version, against a configured 1.3, the table gives whether a reminder
    // shows, whether backup data is chosen and which data URL ends up in the stored info.
    const struct {
        const char* running;
        bool reminder;
        bool useBackup;
        const char* dataUrl;
    } cases[] = {
        {"1.2", true, false, "https://data.velumo.invalid/main"},
        {"1.4", false, true, "https://data.velumo.invalid/backup"},
        {"1.3", false, false, "https://data.velumo.invalid/main"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.running);
        alerts.clear();
        // The flag is removed per row, so each row's stored value comes from that row's
        // configuration alone.
        platform::UserDefaults::standard().removeValue(kUseBackup);
        CHServerConfig::setRunningVersionForTesting(QString::fromLatin1(row.running));
        auto info = CHServerConfigInfo::configInfo();
        info->appVersion = QStringLiteral("1.3");
        info->appWhatsNewDict = {{"default", "Faster brushes"}};
        info->dataUrl = QStringLiteral("https://data.velumo.invalid/main");
        info->dataUrlBackup = QStringLiteral("https://data.velumo.invalid/backup");
        receive(info);

        ASSERT_EQ(alerts.size(), row.reminder ? 1 : 0);
        if (row.reminder) {
            EXPECT_EQ(alerts[0].title, dadezi("有新版本啦"));
            EXPECT_EQ(alerts[0].text, QStringLiteral("Faster brushes"));
            EXPECT_EQ(alerts[0].buttons, (QStringList{dadezi("马上去下载"), dadezi("取消")}));
            EXPECT_EQ(alerts[0].type, 1);
            EXPECT_TRUE(alerts[0].storedAsCurrent);
        }
        // The backup flag is written on every path, with false included, not only when backup is
        // chosen.
        EXPECT_TRUE(platform::UserDefaults::standard().hasStoredValue(kUseBackup));
        EXPECT_EQ(CHSCUseBackupData(), row.useBackup);
        EXPECT_EQ(config->serverConfigInfo()->dataUrl, QString::fromLatin1(row.dataUrl));
        // Once the reminder is answered, the alert type is back to 0 and no alert view is held, so
        // later alerts are not blocked.
        EXPECT_EQ(config->currentShowingAlertType(), 0);
        EXPECT_EQ(config->currentShowingAlerView(), nullptr);
        EXPECT_TRUE(opened.isEmpty()); // the reminder was cancelled
    }
    // One success per row: the delegate hears of each configuration whether or not a reminder
    // showed.
    EXPECT_EQ(delegate.successes, 3);
}

TEST_F(ConfigAlerts, ConfirmedReminderOpensTheStorePageWhenNoLinkIsConfigured)
{
    // Confirm the reminder, so its link is both opened and announced.
    answer = platform::Alert::FirstButton;
    CHServerConfig::setRunningVersionForTesting(QStringLiteral("1.2"));
    auto info = CHServerConfigInfo::configInfo();
    info->appVersion = QStringLiteral("1.3");
    receive(info);
    // With no appUrl configured, the test expects this fixed store page, and the announcement
    // prefixed with "NewAppVersionReminderConfirmed - ".
    const QString store = QStringLiteral("macappstore://store.velumo.example/app/id1000000001?mt=12");
    EXPECT_EQ(opened, QStringList{store});
    EXPECT_EQ(announced, QStringList{QStringLiteral("NewAppVersionReminderConfirmed - ") + store});

    // With a link configured, the link in the store's form.
    info->appUrl = QStringLiteral("https://a.example/x://velumo?id=1");
    opened.clear();
    receive(info);
    EXPECT_EQ(opened, QStringList{QStringLiteral("macappstore://velumo?id=1")});
}

TEST_F(ConfigAlerts, ReminderWaitsForNoOtherAlert)
{
    CHServerConfig::setRunningVersionForTesting(QStringLiteral("1.2"));
    // Type 2 marks a push ad as showing; the reminder must then neither show nor change the type.
    config->setCurrentShowingAlertType(2);
    auto info = CHServerConfigInfo::configInfo();
    info->appVersion = QStringLiteral("1.3");
    receive(info);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(config->currentShowingAlertType(), 2);
}

TEST_F(ConfigAlerts, PushAdShowsAsOftenAsCountedAndANewerVersionStartsAgain)
{
    // Confirming each shown ad opens its URL, so opened counts the shows.
    answer = platform::Alert::FirstButton;
    // With a limit of "2", three receipts of version 1 give two alerts; the third finds the stored
    // count at the limit.
    for (int i = 0; i < 3; ++i)
        receive(pushAd(QStringLiteral("1"), QStringLiteral("2")));
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Look"));
    EXPECT_EQ(alerts[0].text, QStringLiteral("A new program"));
    EXPECT_EQ(alerts[0].buttons, (QStringList{dadezi("去看看"), dadezi("取消")}));
    EXPECT_EQ(alerts[0].type, 2);
    EXPECT_EQ(platform::UserDefaults::standard().integer(kPushCount), 2);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QStringLiteral("macappstore://store.velumo.invalid/app/other"));
    EXPECT_EQ(announced[0], QStringLiteral("PushAdClicked - macappstore://store.velumo.invalid/app/other"));

    // An equal version keeps the count; a higher one restarts it.
    receive(pushAd(QStringLiteral("1"), QStringLiteral("2")));
    EXPECT_EQ(alerts.size(), 2);
    // "1.1" is newer than "1": the count restarts and the new version is stored, so one more alert
    // shows.
    receive(pushAd(QStringLiteral("1.1"), QStringLiteral("2")));
    EXPECT_EQ(alerts.size(), 3);
    EXPECT_EQ(platform::UserDefaults::standard().string(kPushVersion), QStringLiteral("1.1"));

    // A limit of 0, or none, shows nothing.
    receive(pushAd(QStringLiteral("2"), QStringLiteral("0")));
    receive(pushAd(QStringLiteral("3"), QString()));
    EXPECT_EQ(alerts.size(), 3);
}

TEST_F(ConfigAlerts, PushAdWithPromotionSizeShowsThePromotionWindowInstead)
{
    auto info = pushAd(QStringLiteral("1"), QStringLiteral("1"));
    info->pushAdPromoWindowWidth = QStringLiteral("600");
    info->pushAdPromoWindowHeight = QStringLiteral("422");
    info->pushAdPromoTitle = QStringLiteral("Our programs");
    info->pushAdPromoUrl = QStringLiteral("http://127.0.0.1:9/promo.html");
    // Received twice with a limit of 1; the second receipt must neither load the page again nor
    // fall back to an alert.
    receive(info);
    receive(info);
    EXPECT_TRUE(alerts.isEmpty());
    auto* controller = CHPromoAppsWindowManager::sharedCHPromoAppsWindowManager()->promoAppsWindowController();
    ASSERT_TRUE(controller->isWindowLoaded());
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Our programs"));
    EXPECT_EQ(controller->window()->size(), QSize(600, 422));
    auto* web = static_cast<FakeWebView*>(controller->webView());
    EXPECT_EQ(web->loadedURL, QUrl(QStringLiteral("http://127.0.0.1:9/promo.html")));
    EXPECT_EQ(web->loads, 1); // counted like the alert: once only
    // The fake records the timeout it was asked to use; the test expects 60 seconds.
    EXPECT_EQ(web->timeout, 60.0);
    EXPECT_EQ(platform::UserDefaults::standard().integer(kPushCount), 1);
}

TEST_F(ConfigAlerts, AdSettingsAreStoredWhenGiven)
{
    auto info = CHServerConfigInfo::configInfo();
    info->adAdmobId = QStringLiteral("ca-app-pub-1");
    // "0" is an explicit off, stored even though an identifier is given in the same configuration.
    info->adEnable = QStringLiteral("0");
    receive(info);
    EXPECT_EQ(CHSCAdmobId().toString(), QStringLiteral("ca-app-pub-1"));
    EXPECT_FALSE(CHSCIsAdEnabled());
    // Empty values leave the stored ones.
    receive(CHServerConfigInfo::configInfo());
    EXPECT_EQ(CHSCAdmobId().toString(), QStringLiteral("ca-app-pub-1"));
    EXPECT_FALSE(CHSCIsAdEnabled());
}

// Steps run in order on one set of defaults; each check depends on what the steps before it
// stored.
TEST_F(ConfigAlerts, StoredSettingsFunctions)
{
    auto& defaults = platform::UserDefaults::standard();
    // Nothing stored: backup data is on, and stored so.
    EXPECT_TRUE(CHSCUseBackupData());
    EXPECT_TRUE(defaults.hasStoredValue(kUseBackup));
    CHSCSetUseBackupData(false);
    EXPECT_FALSE(CHSCUseBackupData());
    // Something that is not a Boolean is replaced by YES.
    defaults.setValue(kUseBackup, QStringLiteral("maybe"));
    EXPECT_TRUE(CHSCUseBackupData());
    EXPECT_TRUE(defaults.boolean(kUseBackup));

    // Ads: the flag wins; without it, an identifier turns them on.
    EXPECT_FALSE(CHSCAdmobId().isValid());
    EXPECT_FALSE(CHSCIsAdEnabled());
    // With no flag stored, setting an identifier alone turns ads on.
    CHSCSetAdmobId(QStringLiteral("ca-app-pub-2"));
    EXPECT_TRUE(CHSCIsAdEnabled());
    // The flag is stored as the string "0" or "1", and once present it decides whatever the
    // identifier.
    CHSCSetAdEnabled(false);
    EXPECT_EQ(defaults.string(QStringLiteral("kCHSCUDKeyAdEnable")), QStringLiteral("0"));
    EXPECT_FALSE(CHSCIsAdEnabled());
    CHSCSetAdEnabled(true);
    EXPECT_EQ(defaults.string(QStringLiteral("kCHSCUDKeyAdEnable")), QStringLiteral("1"));
    EXPECT_TRUE(CHSCIsAdEnabled());
    EXPECT_EQ(CHSCAdmobId().toString(), QStringLiteral("ca-app-pub-2"));
}

TEST_F(ConfigAlerts, FailureWhileActingOnTheConfigurationStillTellsTheDelegate)
{
    answer = platform::Alert::FirstButton;
    // The opener throws when the confirmed reminder tries to open its link.
    CHOpeningURL::setURLOpener([](const QUrl&) { throw std::runtime_error("no handler for the link"); });
    CHServerConfig::setRunningVersionForTesting(QStringLiteral("1.2"));
    auto info = CHServerConfigInfo::configInfo();
    info->appVersion = QStringLiteral("1.3");
    info->adAdmobId = QStringLiteral("ca-app-pub-3");
    StderrCapture log;
    receive(info);
    // The exception is expected to be caught and logged once with this exact text, not to escape
    // receive.
    EXPECT_EQ(log.count(QStringLiteral("*** Error.. Exception catched:no handler for the link")), 1);
    EXPECT_EQ(delegate.successes, 1);
    // The rest of that configuration's handling is skipped, but the alert
    // is over, so the next one can show.
    EXPECT_FALSE(CHSCAdmobId().isValid());
    EXPECT_EQ(config->currentShowingAlertType(), 0);
    EXPECT_EQ(config->currentShowingAlerView(), nullptr);
}

TEST_F(ConfigAlerts, UserLanguageTextFallsBackToDefault)
{
    // Language codes from AppleLanguages are tried in order, and the first one with a non-empty
    // text wins; otherwise "default" is used.
    const CHServerConfigInfo::Dictionary texts{{"en", "Hello"}, {"fr", ""}, {"default", "Hi"}};
    auto& defaults = platform::UserDefaults::standard();
    const struct {
        QVariant languages;
        const char* expected;
    } cases[] = {
        {QVariantList{"en", "fr"}, "Hello"},
        {QVariantList{"fr"}, "Hi"}, // an empty entry counts as none
        {QVariantList{"de"}, "Hi"},
        {QVariantList{}, "Hi"},
        {QVariant(), "Hi"},
    };
    for (const auto& row : cases) {
        defaults.setValue(QStringLiteral("AppleLanguages"), row.languages);
        EXPECT_EQ(CHServerConfig::textForUserLanguage(texts), QString::fromUtf8(row.expected));
    }
    defaults.removeValue(QStringLiteral("AppleLanguages"));
    // With no language match and no "default" entry, the result is a null string, not an empty
    // one.
    EXPECT_TRUE(CHServerConfig::textForUserLanguage({{"en", "Hello"}}).isNull());
}

TEST_F(ConfigAlerts, LoadingHUDComesOverTheMainWindowAndLeavesIt)
{
    QWidget window;
    window.resize(500, 400);
    window.show();
    // The main window is the active one: a panel an earlier test showed and
    // hid may still count as active on a platform without a window manager.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    config->serverConfigShowLoadingHudWithText(QStringLiteral("Checking for updates"));
    PHProgressHUD* hud = PHProgressHUD::HUDForView(&window);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelText(), QStringLiteral("Checking for updates"));
    // The HUD is set to remove itself from its view once hidden, which the polling below waits
    // for.
    EXPECT_TRUE(hud->removeFromSuperViewOnHide());
    // The HUD covers the whole window, origin and size alike.
    EXPECT_EQ(hud->geometry(), window.rect());

    config->serverConfigHideLoadingHud();
    // Removal may happen on a later event-loop turn, so the loop polls with a 20 s cap before the
    // final check.
    QDeadlineTimer deadline(20000);
    while (!PHProgressHUD::allHUDsForView(&window).isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(PHProgressHUD::allHUDsForView(&window).isEmpty());
}

TEST_F(ConfigAlerts, ServerTextsShowAsPlainTextOnTheRealAlert)
{
    // The real message box this time, answered by a timer that reads it.
    platform::Alert::setTestResponder({});
    // Server texts with a link and with markup; both must show as literal text.
    const QString linkTitle = QStringLiteral("<a href=\"https://elsewhere.invalid/\">Look</a>");
    const QString markupText = QStringLiteral("<b>A new program</b><img src=\"/etc/hostname\">");
    auto info = pushAd(QStringLiteral("1"), QStringLiteral("1"));
    info->pushAdTitleDict = {{"default", linkTitle}};
    info->pushAdMessageDict = {{"default", markupText}};

    struct Seen {
        QString text;
        Qt::TextFormat format;
        bool opensLinks;
    };
    QList<Seen> labels;
    bool answered = false;
    // Every 20 ms the timer looks for the active modal message box, records its non-empty labels
    // once and rejects it. Rejecting is the cancel answer, so nothing may be opened.
    QTimer reader;
    reader.setInterval(20);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The answered guard keeps a second tick from recording or rejecting again while the box
        // is closing.
        if (!box || answered)
            return;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                labels.append({label->text(), label->textFormat(), label->openExternalLinks()});
        }
        answered = true;
        box->reject();
    });
    reader.start();
    receive(info);
    reader.stop();
    ASSERT_TRUE(answered) << "the push-ad alert never showed";
    bool sawTitle = false, sawText = false;
    for (const Seen& label : labels) {
        SCOPED_TRACE(label.text.toStdString());
        sawTitle |= label.text == linkTitle;
        sawText |= label.text == markupText;
        EXPECT_EQ(label.format, Qt::PlainText);
        EXPECT_FALSE(label.opensLinks);
    }
    EXPECT_TRUE(sawTitle);
    EXPECT_TRUE(sawText);
    EXPECT_TRUE(opened.isEmpty());
}

// Available geometry leaves out taskbars and docks, so it is the area a shown window must fit in.
TEST_F(ConfigAlerts, PromotionWindowSizesAreCutToTheScreenOrRefused)
{
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    const struct {
        const char* fixture;
        bool shows;
    } cases[] = {
        {"promo-size-1e9.xml", true}, // 1e9 wide, 1e30 high
        {"promo-size-inf.xml", false}, // no number at all
    };
    auto* manager = CHPromoAppsWindowManager::sharedCHPromoAppsWindowManager();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fixture);
        // Count and version are cleared per row, so the first row's show does not use up the limit
        // for the second.
        platform::UserDefaults::standard().removeValue(kPushCount);
        platform::UserDefaults::standard().removeValue(kPushVersion);
        manager->closeWindow();
        // Fixture files are read from the directory named by VELUMO_TEST_DATA.
        QFile file(qEnvironmentVariable("VELUMO_TEST_DATA") + QStringLiteral("/services/") + QLatin1String(row.fixture));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto info = CHServerConfigInfo::fromXMLData(file.readAll());
        ASSERT_NE(info, nullptr);
        receive(info);
        auto* controller = manager->promoAppsWindowController();
        const bool shown = controller->isWindowLoaded() && controller->window()->isVisible();
        EXPECT_EQ(shown, row.shows);
        if (shown) {
            // Cutting to the screen must also leave a positive width, not zero or negative.
            EXPECT_GT(controller->window()->width(), 0);
            EXPECT_LE(controller->window()->width(), screen.width());
            EXPECT_LE(controller->window()->height(), screen.height());
        }
    }
}

TEST_F(ConfigAlerts, EachConfigurationSchedulesAPushAdOfItsOwn)
{
    // Two configurations arrive before either push ad comes due: each one
    // shows, rather than the second replacing the first.
    answer = platform::Alert::SecondButton;
    // One configuration, limit 5, sent twice with no settle in between, so both schedules are
    // pending at once.
    const auto info = pushAd(QStringLiteral("1"), QStringLiteral("5"));
    config->notifyObserverWithSuccess(true, CHServerConfig::kConfigFileRequestType, QVariant::fromValue(info));
    config->notifyObserverWithSuccess(true, CHServerConfig::kConfigFileRequestType, QVariant::fromValue(info));
    EXPECT_TRUE(config->hasPendingPushAd());
    settle();
    EXPECT_FALSE(config->hasPendingPushAd());
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0].type, 2);
    EXPECT_EQ(alerts[1].type, 2);
    // Each schedule showed and counted on its own: 2 of the 5 allowed.
    EXPECT_EQ(platform::UserDefaults::standard().integer(kPushCount), 2);
}

TEST_F(ConfigAlerts, PushAdThatComesDueUnderTheReminderShowsAfterIt)
{
    // The first configuration schedules a push ad; the second, before it
    // comes due, puts up the new-version reminder. The push ad waits for
    // the reminder to go instead of being counted and lost under it.
    CHServerConfig::setRunningVersionForTesting(QStringLiteral("1.2"));
    const auto first = pushAd(QStringLiteral("1"), QStringLiteral("1"));
    auto second = pushAd(QStringLiteral("1"), QStringLiteral("1"));
    second->appVersion = QStringLiteral("1.3");
    // An hour's delay keeps the second configuration's own push ad from coming due during the
    // test; TearDown cancels it.
    second->pushAdDelay = QStringLiteral("3600"); // its own push ad is not this test's
    bool cameDueUnderReminder = false;
    platform::Alert::setTestResponder([&](const platform::Alert& alert) {
        alerts.append({alert.messageText(), alert.informativeText(), alert.buttonTitles(),
                       config->currentShowingAlertType(), config->currentShowingAlerView().get() == &alert});
        // Only inside the reminder (type 1) does the event loop turn. The first push ad, due after
        // 0 s, comes due then and must either wait for the modal alert or be counted; the flag
        // records which happened.
        if (config->currentShowingAlertType() == 1) {
            // The reminder's modal loop turns until the push ad comes due.
            QDeadlineTimer deadline(20000);
            while (config->pushAdsWaitingForModal() == 0 &&
                   platform::UserDefaults::standard().integer(kPushCount) == 0 && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            cameDueUnderReminder = config->pushAdsWaitingForModal() > 0;
        }
        // Cancels every alert, so nothing is opened.
        return int(platform::Alert::SecondButton);
    });
    config->notifyObserverWithSuccess(true, CHServerConfig::kConfigFileRequestType, QVariant::fromValue(first));
    config->notifyObserverWithSuccess(true, CHServerConfig::kConfigFileRequestType, QVariant::fromValue(second));
    EXPECT_TRUE(cameDueUnderReminder);
    // Nothing counted yet: the waiting push ad has not been shown.
    EXPECT_EQ(platform::UserDefaults::standard().integer(kPushCount), 0);
    QDeadlineTimer deadline(20000);
    // After the reminder returns, the push ad that waited shows on a later event-loop turn, so the
    // loop polls for it.
    while (alerts.size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0].type, 1);
    EXPECT_EQ(alerts[1].type, 2);
    EXPECT_EQ(alerts[1].title, QStringLiteral("Look"));
    EXPECT_EQ(platform::UserDefaults::standard().integer(kPushCount), 1);
}
