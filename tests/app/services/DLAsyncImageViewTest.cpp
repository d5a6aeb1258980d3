/*
 * Tests the asynchronous image view against nginx, a scripted HTTP server and a manual clock. It
 * covers the loading wheel, placeholder and error images, tooltips and cancellation, limits on
 * downloaded bytes and declared dimensions, downscaling to the view, and how a fixed number of
 * download slots is shared. The fixture publishes a blue 6 x 4 PNG and an HTML page under a .png
 * name, and builds a red 3 x 3 error image that the failure checks compare against. Each test
 * starts a download, then waitWhileLoading spins the event loop until isLoadingImage is false
 * before the view is inspected.
 */
#include "DLAsyncImageView.h"

#include "DeclaredPng.h"
#include "EventLoopWait.h"
#include "LocalServers.h"
#include "ScriptedHTTPServer.h"
#include "VNHTTPRequest.h"

#include "platform/appkit/ProgressSpinner.h"
#include "platform/foundation/Timer.h"
#include "EnvironmentGuard.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// A small blue picture, as PNG bytes.
QByteArray bluePng()
{
    // At 6 x 4, a loaded picture can be told by size alone from the 2 x 2 placeholder and the 3 x
    // 3 error image.
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// Pictures and a page that is no picture, served by nginx on this machine.
class AsyncImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})
            m_environment.unset(name);
        const QString nginx = LocalServers::shared().startNginx();
        ASSERT_TRUE(nginx.isEmpty()) << nginx.toStdString();
        serve(QStringLiteral("blue.png"), bluePng());
        // HTML under a .png name, so a failure here must come from decoding the content, not from
        // the file's name.
        serve(QStringLiteral("page.png"), "<html><body>moved</body></html>");
        errorImage = QImage(3, 3, QImage::Format_ARGB32);
        errorImage.fill(Qt::red);
    }

    // Files go under dlimages/ unless a test names another folder, such as gzip-all/.
    static void serve(const QString& name, const QByteArray& content, const QString& folder = QStringLiteral("dlimages/"))
    {
        ASSERT_TRUE(LocalServers::shared().publishNginxFile(folder + name, content));
    }
    static QString url(const QString& name)
    {
        // Always the compressing nginx port and the dlimages folder.
        return QStringLiteral("http://127.0.0.1:%1/dlimages/%2").arg(LocalServers::shared().nginxPort()).arg(name);
    }
    static void waitWhileLoading(DLAsyncImageView& view)
    {
        processEventsUntil([&] { return !view.isLoadingImage(); });
    }
    static QByteArray pngOf(const QImage& picture)
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Encodes any image the way bluePng encodes its own picture; used for the large test
        // picture.
        picture.save(&buffer, "PNG");
        return png;
    }

    QImage errorImage;
    EnvironmentGuard m_environment;
};

} // namespace

TEST_F(AsyncImage, WheelSizeFollowsTheViewSize)
{
    // Only the square sizes get a wheel, centred in the view: at 40 x 40 a 16-point wheel sits at
    // (40 - 16) / 2 = 12; at 64 x 64 a 32-point wheel sits at 16; at 16 x 16 the wheel fills the
    // view.
    const struct {
        QSize view;
        QRect wheel; // null: no wheel
    } rows[] = {
        {{40, 40}, {12, 12, 16, 16}},
        {{100, 40}, {}},
        {{64, 64}, {16, 16, 32, 32}},
        {{16, 16}, {0, 0, 16, 16}},
        {{15, 40}, {}},
        {{64, 63}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.view.width() << " x " << row.view.height());
        DLAsyncImageView view;
        view.resize(row.view);
        view.downloadImageFromURL(url(QStringLiteral("blue.png")), QImage(), QImage(), true);
        if (row.wheel.isNull()) {
            // The wheel is checked before any events run, so downloadImageFromURL must create it
            // before returning.
            EXPECT_EQ(view.spinningWheel(), nullptr);
        } else {
            ASSERT_NE(view.spinningWheel(), nullptr);
            EXPECT_EQ(view.spinningWheel()->geometry(), row.wheel);
            EXPECT_TRUE(view.spinningWheel()->isAnimating());
        }
        waitWhileLoading(view);
        // Once loading ends, the wheel is gone whatever the size.
        EXPECT_EQ(view.spinningWheel(), nullptr);
    }
}

TEST_F(AsyncImage, LoadedPictureReplacesThePlaceholderAndAPageThatIsNoPictureFails)
{
    QImage placeholder(2, 2, QImage::Format_ARGB32);
    placeholder.fill(Qt::gray);
    DLAsyncImageView view;
    view.resize(40, 40);
    view.downloadImageFromURL(url(QStringLiteral("blue.png")), placeholder, errorImage, true);
    EXPECT_TRUE(view.isLoadingImage());
    // The placeholder is shown while the download runs.
    EXPECT_EQ(view.image(), placeholder);
    waitWhileLoading(view);
    EXPECT_FALSE(view.didFailLoadingImage());
    ASSERT_EQ(view.image().size(), QSize(6, 4));
    // The pixel check shows the decoded picture was stored, not just an image of the right size.
    EXPECT_EQ(view.image().pixelColor(1, 1), QColor(Qt::blue));

    // A page is no picture, and an answer that is not a success is no
    // icon even when it is a picture: an error page that decodes, a
    // proxy's notice, a server's 404.
    ScriptedHTTPServer server;
    // A real PNG sent with a 403 status: it would decode, so a failure here must come from the
    // status.
    server.setScript(QStringLiteral("/forbidden.png"), [](ScriptedHTTPServer::Exchange& e) {
        const QByteArray png = bluePng();
        return e.send("HTTP/1.1 403 Forbidden\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(png.size())
            + "\r\n\r\n" + png);
    });
    // The three failing sources are HTML, a file never published (a 404 from nginx) and the 403.
    // The view that just loaded is reused, so each failure must replace the loaded picture with
    // errorImage and remove the wheel.
    for (const QString& address : {url(QStringLiteral("page.png")), url(QStringLiteral("missing.png")),
                                   server.url(QStringLiteral("/forbidden.png"))}) {
        SCOPED_TRACE(address.toStdString());
        view.downloadImageFromURL(address, placeholder, errorImage, true);
        waitWhileLoading(view);
        EXPECT_TRUE(view.didFailLoadingImage());
        EXPECT_EQ(view.image(), errorImage);
        EXPECT_EQ(view.spinningWheel(), nullptr);
    }
}

TEST_F(AsyncImage, ToolTipsFollowTheStateAndAreLostWhenSetBeforeStarting)
{
    DLAsyncImageView view;
    view.resize(40, 40);
    // Tooltips set before the first download are lost; starting the download leaves the hover
    // tooltip empty.
    view.setToolTipWhileLoading(QStringLiteral("early"), QStringLiteral("early"), QStringLiteral("early"));
    view.downloadImageFromURL(url(QStringLiteral("blue.png")));
    // mouseEntered(nullptr) triggers the tooltip update without a real event.
    view.mouseEntered(nullptr);
    EXPECT_EQ(view.toolTip(), QString());

    view.setToolTipWhileLoading(QStringLiteral("loading"), QStringLiteral("done"), QStringLiteral("broken"));
    view.mouseEntered(nullptr);
    EXPECT_EQ(view.toolTip(), QStringLiteral("loading"));
    waitWhileLoading(view);
    view.mouseEntered(nullptr);
    EXPECT_EQ(view.toolTip(), QStringLiteral("done"));

    view.downloadImageFromURL(url(QStringLiteral("page.png")));
    // Tooltips set just after a download starts still apply, so the failed page shows "broken".
    view.setToolTipWhileLoading(QStringLiteral("loading"), QStringLiteral("done"), QStringLiteral("broken"));
    waitWhileLoading(view);
    view.mouseEntered(nullptr);
    EXPECT_EQ(view.toolTip(), QStringLiteral("broken"));

    view.downloadImageFromURL(url(QStringLiteral("blue.png")));
    view.setToolTipWhileLoading(QStringLiteral("loading"), QStringLiteral("done"), QStringLiteral("broken"));
    // Cancelling clears the tooltip and sets userDidCancel; no placeholder was given, so the image
    // stays null.
    view.cancelDownload();
    view.mouseEntered(nullptr);
    EXPECT_EQ(view.toolTip(), QString());
    EXPECT_TRUE(view.userDidCancel());
    EXPECT_TRUE(view.image().isNull());
    // A cancelled download reports nothing later.
    QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(view.image().isNull());
    EXPECT_FALSE(view.isLoadingImage());
}

TEST_F(AsyncImage, IconLargerThanAnyIconFailsInsteadOfFillingMemory)
{
    // A real picture followed by megabytes that no icon has: the download
    // stops and the view shows its error image.
    const QByteArray png = bluePng();
    // QImage decodes the PNG despite the trailing zeros, so the view's failure must come from its
    // size limit and not from a damaged file.
    ASSERT_FALSE(QImage::fromData(png + QByteArray(8 << 20, '\0')).isNull()); // the picture alone would decode
    // 8 << 20 is 8,388,608 zero bytes appended after the PNG.
    serve(QStringLiteral("huge.png"), png + QByteArray(8 << 20, '\0'));
    DLAsyncImageView view;
    view.resize(40, 40);
    view.downloadImageFromURL(url(QStringLiteral("huge.png")), QImage(), errorImage, true);
    waitWhileLoading(view);
    EXPECT_TRUE(view.didFailLoadingImage());
    EXPECT_EQ(view.image(), errorImage);
    EXPECT_EQ(view.spinningWheel(), nullptr);
}

TEST_F(AsyncImage, CompressedAnswersLoadAndPicturesAreKeptAtTheSizeShown)
{
    // A host that compresses every answer, pictures included.
    serve(QStringLiteral("blue.png"), bluePng(), QStringLiteral("gzip-all/"));
    const QString packed = QStringLiteral("http://127.0.0.1:%1/gzip-all/blue.png").arg(LocalServers::shared().nginxPort());
    auto probe = VNHTTPRequest::requestWithURL(QUrl(packed));
    probe->startSynchronous();
    // The probe confirms this host really compresses the PNG answer.
    ASSERT_TRUE(probe->isResponseCompressed());

    DLAsyncImageView view;
    view.resize(40, 40);
    view.downloadImageFromURL(packed, QImage(), errorImage, true);
    waitWhileLoading(view);
    EXPECT_FALSE(view.didFailLoadingImage());
    ASSERT_EQ(view.image().size(), QSize(6, 4));
    EXPECT_EQ(view.image().pixelColor(1, 1), QColor(Qt::blue));

    // A large icon is kept at the size the view shows, not at its own.
    QImage large(1000, 800, QImage::Format_ARGB32);
    large.fill(Qt::red);
    serve(QStringLiteral("large.png"), pngOf(large));
    view.downloadImageFromURL(url(QStringLiteral("large.png")), QImage(), errorImage, true);
    waitWhileLoading(view);
    EXPECT_FALSE(view.didFailLoadingImage());
    // Scaled to fit 40 x 40 at its own proportions: 40 / 1000 = 0.04, and 800 x 0.04 = 32, giving
    // 40 x 32.
    EXPECT_EQ(view.image().size(), QSize(40, 32));
    // (20, 16) is the middle of the scaled picture.
    EXPECT_EQ(view.image().pixelColor(20, 16), QColor(Qt::red));
}

TEST_F(AsyncImage, PictureDeclaringMoreThanTheViewCanShowIsRefusedUndecoded)
{
    // 5000 x 5000 in a few kilobytes: 100 MB if decoded.
    const QByteArray huge = declaredPng(5000, 5000);
    // The file is under 256 KiB, so the byte limit cannot refuse it; only its declared 5000 x 5000
    // can.
    ASSERT_LT(huge.size(), 256 * 1024);
    serve(QStringLiteral("declared.png"), huge);
    // The largest side any view takes, and a little more.
    serve(QStringLiteral("edge.png"), declaredPng(DLAsyncImageView::kIconSide, 16));
    serve(QStringLiteral("over.png"), declaredPng(DLAsyncImageView::kIconSide + 1, 16));
    DLAsyncImageView view;
    view.resize(48, 48);
    EXPECT_EQ(view.largestAcceptedSide(), DLAsyncImageView::kIconSide);
    const struct {
        const char* name;
        bool refused;
    } cases[] = {{"declared.png", true}, {"over.png", true}, {"edge.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.downloadImageFromURL(url(QString::fromLatin1(c.name)), QImage(), errorImage, true);
        waitWhileLoading(view);
        EXPECT_EQ(view.didFailLoadingImage(), c.refused);
        if (c.refused)
            EXPECT_EQ(view.image(), errorImage);
        else
            EXPECT_EQ(view.image().width(), 48);
    }
    // A view larger on screen takes larger pictures.
    view.resize(400, 400);
    // At 400 x 400 the limit becomes 1600, four times the side, so over.png now loads.
    EXPECT_EQ(view.largestAcceptedSide(), 1600);
    view.downloadImageFromURL(url(QStringLiteral("over.png")), QImage(), errorImage, true);
    waitWhileLoading(view);
    EXPECT_FALSE(view.didFailLoadingImage());
}

TEST_F(AsyncImage, IconsThatDripGiveUpTheirTurnsToTheRestOfTheList)
{
    // Each turn's deadline runs on the test's clock.
    platform::ManualClock clock;
    // Each connection is counted in drips. The server promises 5000 bytes, then sends one byte
    // about every 100 ms; it stops when the client leaves or after 1200 sends, about two minutes.
    ScriptedHTTPServer dripping;
    std::atomic<int> drips { 0 };
    dripping.setScript(QStringLiteral("/drip.png"), [&](ScriptedHTTPServer::Exchange& e) {
        ++drips;
        if (!e.send("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 5000\r\n\r\n"))
            return false;
        // A byte now and then, never idle for the request's time-out, until
        // the client goes (or two minutes pass).
        for (int i = 0; i < 1200 && e.send("x") && !e.clientGone(100); ++i) {
        }
        return false;
    });
    std::vector<std::unique_ptr<DLAsyncImageView>> dripViews;
    // Every download slot is taken by a dripping download.
    for (int i = 0; i < DLAsyncImageView::kDownloadsAtOnce; ++i) {
        dripViews.push_back(std::make_unique<DLAsyncImageView>());
        dripViews.back()->resize(40, 40);
        dripViews.back()->downloadImageFromURL(dripping.url(QStringLiteral("/drip.png")), QImage(), errorImage, true);
    }
    // Waits until every dripping view has connected, so all slots are busy.
    ASSERT_TRUE(processEventsUntil([&] { return drips.load() == DLAsyncImageView::kDownloadsAtOnce; }));

    // With nobody waiting, an overdue download goes on.
    clock.advance(DLAsyncImageView::kTurnMilliseconds);
    QCoreApplication::processEvents();
    for (const auto& view : dripViews)
        EXPECT_TRUE(view->isLoadingImage());

    // The rest of the list: overdue turns go to it.
    std::vector<std::unique_ptr<DLAsyncImageView>> rest;
    for (int i = 0; i < 20; ++i) {
        rest.push_back(std::make_unique<DLAsyncImageView>());
        rest.back()->resize(40, 40);
        rest.back()->downloadImageFromURL(url(QStringLiteral("blue.png")), QImage(), errorImage, true);
    }
    // No events have run since the 20 were queued, so queueing alone stops the overdue downloads
    // and shows the error image.
    for (const auto& view : dripViews) {
        EXPECT_FALSE(view->isLoadingImage());
        EXPECT_TRUE(view->didFailLoadingImage());
        EXPECT_EQ(view->image(), errorImage);
    }
    const auto restLoaded = [&] {
        return processEventsUntil([&] {
            return std::all_of(rest.begin(), rest.end(), [](const auto& view) { return !view->isLoadingImage(); });
        });
    };
    ASSERT_TRUE(restLoaded());
    for (const auto& view : rest)
        EXPECT_EQ(view->image().size(), QSize(6, 4));

    // Three drip again, started before the rest: the rest wait until the
    // turns fall due, then load.
    for (const auto& view : dripViews)
        view->downloadImageFromURL(dripping.url(QStringLiteral("/drip.png")), QImage(), errorImage, true);
    for (const auto& view : rest)
        view->downloadImageFromURL(url(QStringLiteral("blue.png")), QImage(), errorImage, true);
    // Twice kDownloadsAtOnce connections means every dripping view has reconnected and holds a
    // slot again.
    ASSERT_TRUE(processEventsUntil([&] { return drips.load() == 2 * DLAsyncImageView::kDownloadsAtOnce; }));
    // The queued views have neither started nor failed.
    for (const auto& view : rest)
        EXPECT_TRUE(view->isLoadingImage() && view->image().isNull());
    clock.advance(DLAsyncImageView::kTurnMilliseconds);
    // No events run between the clock advance and this check, so the overdue downloads are stopped
    // at the moment the turn falls due.
    for (const auto& view : dripViews)
        EXPECT_TRUE(view->didFailLoadingImage());
    ASSERT_TRUE(restLoaded());
    for (const auto& view : rest) {
        EXPECT_FALSE(view->didFailLoadingImage());
        EXPECT_EQ(view->image().size(), QSize(6, 4));
    }
}
