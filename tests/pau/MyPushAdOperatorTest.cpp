/*
 * Tests of MyPushAdOperator, run on the PushAdTest fixture. Each test builds an ad description,
 * hands it to an operator over a host widget, advances the fixture's clock, and then checks the
 * view, its geometry, the stored version and count, and the notifications posted. Table rows are
 * traced case by case, either against a fresh operator or against the static helpers bannerFrame
 * and boundedAdSize. State shared between cases lives in platform::UserDefaults and in the shared
 * pop-up window, so a case clears the count or discards the window before the next one.
 * processShowAdIfNeededWithPushAdInfo only decides; the ad appears once the clock passes its
 * delay.
 */
#include "PushAdTestSupport.h"

#include "MyPushAdBoxView.h"
#include "MyPushAdPopupWindow.h"
#include "StderrCapture.h"
#include "TestMain.h"

#include "MyPushAdUtil.h"

#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <limits>
#include <QWidget>

namespace {
// Builds a minimal enabled ad: 120x60, version "3a1", a show limit of 3, and a title and HTML
// under the "default" language key. As the tests below show, embed 0 gives a pop-up, any of 1 to 8
// a banner, and delay is the seconds before showing, with -1 meaning never.
std::shared_ptr<MyPushAdInfo> ad(qint64 embed = 0, qint64 delay = 0)
{
    auto info = MyPushAdInfo::createInstance();
    info->adId = 7;
    info->enable = true;
    info->version = QStringLiteral("3a1");
    info->embed = embed;
    info->width = 120;
    info->height = 60;
    info->count = 3;
    info->delay = delay;
    info->titleDict = MyPushAdInfo::LanguageDict{{"default", "Ad title"}};
    info->htmlContentsDict = MyPushAdInfo::LanguageDict{{"default", "<p>ad</p>"}};
    return info;
}

// Gives each test a shown 400x300 host widget. TearDown destroys the host before the base TearDown
// runs, the reverse of SetUp's order.
class Operator : public PushAdTest {
protected:
    void SetUp() override
    {
        PushAdTest::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        host->show();
    }
    void TearDown() override
    {
        host.reset();
        PushAdTest::TearDown();
    }
    std::unique_ptr<QWidget> host;
};
} // namespace

// Each row stores a version and count (or nothing), lets one operator decide, and checks whether a
// view controller exists and what is stored afterwards. Example: stored "3a1" with count 1 and an
// ad "3a1" with limit 2 shows and stores 2; with limit 1 nothing shows and 1 stays. A differing
// version, older or newer, restarts the count at 1. Only the first two pieces compare, as numbers,
// so "3a01" equals "3a1" and keeps the stored string.
TEST_F(Operator, VersionAndCountDecideWhetherTheAdShows)
{
    struct Row {
        const char* storedVersion; // null: absent
        int storedCount;
        const char* adVersion;
        qint64 limit;
        bool shown;
        const char* versionAfter;
        int countAfter;
    };
    // Stored "" with count 5 counts as a different version, so the count restarts at 1. An ad
    // whose version is "" changes neither stored value.
    const Row rows[] = {
        {nullptr, 0, "3a1", 2, true, "3a1", 1},
        {"", 5, "3a1", 2, true, "3a1", 1},
        {"3a1", 1, "3a2", 1, true, "3a2", 1},  // a new alpha restarts counting
        {"3a2", 0, "3a1", 1, true, "3a1", 1},  // an older one too
        {"3a1", 1, "3a1", 1, false, "3a1", 1}, // the limit is reached
        {"3a1", 1, "3a1", 2, true, "3a1", 2},  // below the limit
        {"3", 1, "3a1", 1, true, "3a1", 1},    // different numbers of pieces
        {"4", 1, "3", 1, true, "3", 1},
        {"3", 1, "3", 1, false, "3", 1},
        {"3a01", 1, "3a1", 1, false, "3a01", 1}, // second pieces compare as numbers
        {"3a1a7", 1, "3a1a9", 1, false, "3a1a7", 1}, // further pieces are ignored
        {"3a1", 9, "", 1, true, "3a1", 9},         // an ad without a version is not counted
    };
    auto& defaults = platform::UserDefaults::standard();
    for (const Row& row : rows) {
        // Clearing first keeps each row's stored state from leaking into the next. The stored pair
        // is written only when the row has one.
        clearCount();
        if (row.storedVersion) {
            defaults.setValue(MyPushAdOperator::versionKey(), QString::fromLatin1(row.storedVersion));
            defaults.setValue(MyPushAdOperator::countKey(), row.storedCount);
        }
        // A delay of -1 still creates the view controller but never shows it, so the table needs
        // no clock.
        auto info = ad(0, -1);
        info->version = QString::fromLatin1(row.adVersion);
        info->count = row.limit;
        auto op = MyPushAdOperator::createInstanceWithHostView(host.get());
        op->processShowAdIfNeededWithPushAdInfo(info);
        // The label names the row in every failure message, for example "3a1 vs 3a2".
        const std::string label = std::string(row.storedVersion ? row.storedVersion : "(none)") + " vs " + row.adVersion;
        EXPECT_TRUE(op->isProcessShowAdRequested()) << label;
        EXPECT_EQ(op->pushAdViewController() != nullptr, row.shown) << label;
        EXPECT_EQ(defaults.string(MyPushAdOperator::versionKey()), QString::fromLatin1(row.versionAfter)) << label;
        EXPECT_EQ(defaults.integer(MyPushAdOperator::countKey()), row.countAfter) << label;

        // The decision is taken once per operator.
        op->processShowAdIfNeededWithPushAdInfo(info);
        // A second call on the same operator must leave the count where the first call put it.
        EXPECT_EQ(defaults.integer(MyPushAdOperator::countKey()), row.countAfter) << label;
    }
}

// A disabled ad logs "PAU <=> PAU Disabled." exactly once and still marks the request as made. It
// creates no view controller and stores no count. A null ad leaves the operator unrequested and
// logs a fatal error.
TEST_F(Operator, DisabledOrMissingAdsAreNotShown)
{
    auto disabled = ad();
    disabled->enable = false;
    auto op = MyPushAdOperator::createInstanceWithHostView(host.get());
    StderrCapture log;
    op->processShowAdIfNeededWithPushAdInfo(disabled);
    EXPECT_EQ(log.count(QStringLiteral("PAU <=> PAU Disabled.")), 1);
    EXPECT_TRUE(op->isProcessShowAdRequested());
    EXPECT_EQ(op->pushAdViewController(), nullptr);
    EXPECT_FALSE(platform::UserDefaults::standard().hasStoredValue(MyPushAdOperator::countKey()));

    auto undecided = MyPushAdOperator::createInstanceWithHostView(host.get());
    undecided->processShowAdIfNeededWithPushAdInfo(nullptr);
    EXPECT_FALSE(undecided->isProcessShowAdRequested());
    EXPECT_GE(log.count(QStringLiteral("fatal error found")), 1);
}

// Embeds 1 to 8 run clockwise from top right: 1 top right, 2 right middle, 3 bottom right, 4
// bottom centre, 5 bottom left, 6 left middle, 7 top left, 8 top centre. Example, embed 3: x =
// 400-100-10 = 290, y = 300-50-20 = 230. Middle and centre places shift too: embed 2 has y =
// (300-50)/2+20 = 145, and embed 4 has x = (400-100)/2-10 = 140. Any other embed sits flush at
// bottom left, (0, 250), with no offsets.
TEST(BannerPlacement, EachEmbedHasItsPlaceInTopLeftCoordinates)
{
    const QSize hostSize(400, 300), adSize(100, 50);
    struct Row {
        qint64 embed;
        QPoint at;
    };
    // Offsets 10 across and 20 up or down, in from the edge the ad keeps to.
    const Row rows[] = {
        {1, {290, 20}},  {2, {290, 145}}, {3, {290, 230}}, {4, {140, 230}}, {5, {10, 230}},
        {6, {10, 145}},  {7, {10, 20}},   {8, {140, 20}},  {0, {0, 250}},   {9, {0, 250}}, {-1, {0, 250}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MyPushAdOperator::bannerFrame(row.embed, hostSize, adSize, 10, 20), QRect(row.at, adSize)) << row.embed;
}

// An ad larger than its host shrinks to the host, so 100000x100000 becomes 500x400. Positions are
// then clamped inside it. Example: embed 5 with offsets -40 gives x = -40 and y = 400-50+40 = 390,
// which become 0 and 350. Embed 4 with oy 5000 goes negative in y and is clamped to 0, while x =
// (500-100)/2 = 200. An empty host gives an empty rect at the origin.
TEST(BannerPlacement, StaysWithinItsHost)
{
    const QSize host(500, 400);
    const struct {
        qint64 embed;
        QSize ad;
        qint64 ox, oy;
        QRect frame;
    } rows[] = {
        {5, {100000, 100000}, 0, 0, {0, 0, 500, 400}},
        {1, {100000, 100000}, 30, 30, {0, 0, 500, 400}},
        {8, {600, 50}, 0, 0, {0, 0, 500, 50}},
        {2, {100, 1000}, 0, 0, {400, 0, 100, 400}},
        // Offsets that would push it out are taken back to the edge.
        {5, {100, 50}, -40, -40, {0, 350, 100, 50}},
        {1, {100, 50}, 450, 390, {0, 350, 100, 50}},
        {4, {100, 50}, 0, 5000, {200, 0, 100, 50}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MyPushAdOperator::bannerFrame(row.embed, host, row.ad, row.ox, row.oy), row.frame) << row.embed;
    EXPECT_EQ(MyPushAdOperator::bannerFrame(5, QSize(0, 0), QSize(100, 50), 0, 0), QRect(0, 0, 0, 0));
}

// A banner at embed 3 with a 5-second delay stays pending: nothing is posted at 4.9 seconds, and
// it shows at 5.0. It then becomes a child of the host at x = 400-120-4 = 276, y = 300-6-60 = 234.
// The will-show notification has the box as sender, the host and the info, isPopupWindow false,
// and no pop-up window entry.
TEST_F(Operator, BannerShowsAfterTheDelayAndFollowsItsHost)
{
    auto info = ad(3, 5);
    info->offsetx = 4;
    info->offsety = 6;
    auto op = MyPushAdOperator::createInstanceWithHostView(host.get());
    op->processShowAdIfNeededWithPushAdInfo(info);
    ASSERT_NE(op->pushAdViewController(), nullptr);
    EXPECT_EQ(op->pushAdViewController()->pushAdMode(), MyPushAdViewController::BannerMode);
    EXPECT_TRUE(op->isShowPending());
    clock.advance(4.9);
    EXPECT_EQ(postedCount(MyPushAdOperator::willShowNotificationName()), 0);
    clock.advance(0.1);

    MyPushAdBoxView* box = op->pushAdViewController()->view();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), host.get());
    EXPECT_EQ(box->tag(), 27921);
    EXPECT_EQ(box->geometry(), QRect(400 - 120 - 4, 300 - 6 - 60, 120, 60));
    EXPECT_EQ(web(*op)->loadedHTML, QStringLiteral("<p>ad</p>"));
    EXPECT_EQ(op->pushAdViewController()->title(), QStringLiteral("Ad title"));
    ASSERT_EQ(postedCount(MyPushAdOperator::willShowNotificationName()), 1);
    const platform::Notification& shown = posted.front();
    EXPECT_EQ(shown.sender, box);
    EXPECT_FALSE(shown.userInfo.value(MyPushAdOperator::isPopupWindowKey()).toBool());
    EXPECT_EQ(shown.userInfo.value(MyPushAdOperator::hostViewKey()).value<QWidget*>(), host.get());
    EXPECT_FALSE(shown.userInfo.contains(MyPushAdOperator::popupWindowKey()));
    EXPECT_EQ(shown.userInfo.value(MyPushAdOperator::infoKey()).value<std::shared_ptr<MyPushAdInfo>>(), info);

    // Growing the host to 500x400 should carry the box to 376, 334. This is awaited with waitFor
    // rather than checked at once.
    host->resize(500, 400);
    ASSERT_TRUE(waitFor([&] { return box->geometry() == QRect(500 - 120 - 4, 400 - 6 - 60, 120, 60); }))
        << box->geometry().x() << "," << box->geometry().y();
}

// A navigation named "cocoa_close_web" is refused by the delegate and closes the banner instead.
// The box leaves its host, and didClose is posted with the box as sender.
TEST_F(Operator, CloseClickInABannerRemovesItAndPostsDidClose)
{
    auto op = MyPushAdOperator::createInstanceWithHostView(host.get());
    op->processShowAdIfNeededWithPushAdInfo(ad(1, 0));
    clock.advance(0);
    MyPushAdBoxView* box = op->pushAdViewController()->view();
    ASSERT_EQ(box->parentWidget(), host.get());

    FakeWebView* view = web(*op);
    const auto policy = view->delegate()->decidePolicyForNavigation(QUrl(QStringLiteral("http://127.0.0.1:1/close")),
                                                                    QStringLiteral("cocoa_close_web"));
    EXPECT_EQ(policy, platform::WebViewDelegate::Policy::Ignore);
    ASSERT_TRUE(waitFor([&] { return postedCount(MyPushAdOperator::didCloseNotificationName()) == 1; }));
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_EQ(posted.back().sender, box);
    EXPECT_FALSE(posted.back().userInfo.value(MyPushAdOperator::isPopupWindowKey()).toBool());
    // A banner keeps its close element; only a pop-up hides it.
    view->delegate()->webViewDidFinishLoad();
    EXPECT_TRUE(view->hidden.isEmpty());
}

// Embed 0 uses the shared always-on-top pop-up window. It stays hidden until the clock advances,
// then shows 120x60, centred in the screen's available geometry and titled with the ad title. Once
// the load finishes, the close element "cocoa_close_web" is hidden.
TEST_F(Operator, PopupIsCentredWithTheAdSizeAndAnnouncesItsClosing)
{
    auto op = MyPushAdOperator::createInstanceWithHostView(host.get());
    op->processShowAdIfNeededWithPushAdInfo(ad(0, 0));
    ASSERT_NE(op->pushAdViewController(), nullptr);
    EXPECT_EQ(op->pushAdViewController()->pushAdMode(), MyPushAdViewController::PopupMode);
    MyPushAdPopupWindow* window = MyPushAdOperator::sharedPopupAdWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(op->popupAdWindow(), window);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->isVisible());
    clock.advance(0);

    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ad title"));
    const QRect visible = window->screen()->availableGeometry();
    EXPECT_EQ(window->geometry(), QRect(visible.x() + (visible.width() - 120) / 2, visible.y() + (visible.height() - 60) / 2, 120, 60));
    ASSERT_EQ(postedCount(MyPushAdOperator::willShowNotificationName()), 1);
    EXPECT_TRUE(posted.front().userInfo.value(MyPushAdOperator::isPopupWindowKey()).toBool());
    EXPECT_EQ(posted.front().userInfo.value(MyPushAdOperator::popupWindowKey()).value<QWidget*>(), window);
    web(*op)->delegate()->webViewDidFinishLoad();
    EXPECT_EQ(web(*op)->hidden, QStringList{QStringLiteral("cocoa_close_web")});

    // A second host's operator shows the same window: already visible, it
    // only announces.
    QWidget otherHost;
    // A second operator gets the same window. Because the window is already visible, that operator
    // posts will-show but loads no HTML.
    auto second = MyPushAdOperator::createInstanceWithHostView(&otherHost);
    EXPECT_EQ(second->popupAdWindow(), window);
    second->processShowAdIfNeededWithPushAdInfo(ad(0, 0));
    clock.advance(0);
    EXPECT_EQ(postedCount(MyPushAdOperator::willShowNotificationName()), 2);
    EXPECT_EQ(web(*second)->loadedHTML, QString());

    // Closing the window: every operator that holds it announces it.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(postedCount(MyPushAdOperator::didCloseNotificationName()), 2);
}

// With delay -1 a view controller exists, but nothing is pending, and even 1e6 seconds later
// nothing is posted.
TEST_F(Operator, NegativeDelayOrAGoneHostShowsNothing)
{
    auto never = MyPushAdOperator::createInstanceWithHostView(host.get());
    never->processShowAdIfNeededWithPushAdInfo(ad(0, -1));
    EXPECT_NE(never->pushAdViewController(), nullptr);
    EXPECT_FALSE(never->isShowPending());
    clock.advance(1e6);
    EXPECT_EQ(postedCount(MyPushAdOperator::willShowNotificationName()), 0);

    auto banner = MyPushAdOperator::createInstanceWithHostView(host.get());
    banner->processShowAdIfNeededWithPushAdInfo(ad(2, 3));
    // Destroying the host before the 3-second delay ends means no show, and the operator's
    // hostView becomes null.
    host.reset();
    clock.advance(3);
    EXPECT_EQ(postedCount(MyPushAdOperator::willShowNotificationName()), 0);
    EXPECT_EQ(banner->hostView(), nullptr);
}

// The fixture XML gets the bundle identifier for @APPID@ and "0" (pop-up) or "3" (banner) for
// @EMBED@, giving a 100000-wide ad. The shown size must be positive and within the primary
// screen's available size.
TEST_F(Operator, AdSizesBeyondTheScreenAreCutToIt)
{
    QFile fixture(testDataPath(QStringLiteral("pau/ad-huge-size.xml")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString description = QString::fromUtf8(fixture.readAll()).replace(QStringLiteral("@APPID@"), platform::Bundle::identifier());
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    ASSERT_LT(screen.width(), 100000);
    for (const char* embed : {"0", "3"}) {
        SCOPED_TRACE(embed);
        clearCount();
        auto info = MyPushAdUtil::parseXMLWithString(QString(description).replace(QStringLiteral("@EMBED@"), QString::fromLatin1(embed)));
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->width, 100000);
        auto op = MyPushAdOperator::createInstanceWithHostView(host.get());
        op->processShowAdIfNeededWithPushAdInfo(info);
        ASSERT_NE(op->pushAdViewController(), nullptr);
        clock.advance(0);
        const QSize shown = op->pushAdViewController()->view()->size();
        EXPECT_GT(shown.width(), 0);
        EXPECT_LE(shown.width(), screen.width());
        EXPECT_LE(shown.height(), screen.height());
        if (MyPushAdPopupWindow* window = op->popupAdWindow()) {
            EXPECT_LE(window->width(), screen.width());
            EXPECT_LE(window->height(), screen.height());
            window->close();
        }
        // Discarding the shared window keeps the banner case from reusing the pop-up case's
        // window.
        MyPushAdOperator::discardSharedPopupAdWindow();
    }
}

// A 100000x100000 banner at embed 5 is cut to exactly its host's rect. It keeps matching after the
// host shrinks to 250x200.
TEST_F(Operator, AHugeBannerIsCutToItsHostAndFollowsIt)
{
    auto info = ad(5, 0);
    info->width = 100000;
    info->height = 100000;
    auto op = MyPushAdOperator::createInstanceWithHostView(host.get());
    op->processShowAdIfNeededWithPushAdInfo(info);
    clock.advance(0);
    MyPushAdBoxView* box = op->pushAdViewController()->view();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->parentWidget(), host.get());
    EXPECT_EQ(box->geometry(), host->rect());

    host->resize(250, 200);
    ASSERT_TRUE(waitFor([&] { return box->geometry() == host->rect(); }))
        << box->geometry().width() << "x" << box->geometry().height();
}

// boundedAdSize caps each side at the screen's available size, and gives the same results when
// passed a null screen. A width of 0 or below gives an invalid QSize(), and qint64's maximum is
// capped to the limit width without trouble.
TEST(AdSize, IsKeptWithinTheScreen)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QSize limit = screen->availableGeometry().size();
    const struct {
        qint64 width, height;
        QSize expected;
    } cases[] = {
        {320, 200, QSize(320, 200)},
        {100000, 100000, limit},
        {std::numeric_limits<qint64>::max(), 50, QSize(limit.width(), 50)},
        {0, 50, QSize()},
        {-5, 50, QSize()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.width);
        EXPECT_EQ(MyPushAdOperator::boundedAdSize(row.width, row.height, screen), row.expected);
        EXPECT_EQ(MyPushAdOperator::boundedAdSize(row.width, row.height, nullptr), row.expected);
    }
}
