/*
 * Tests the my-apps list, which is fetched from web servers on this machine and shown in a hover
 * table. Each test first publishes files on the local nginx and points the service address setting
 * at a server. It then opens the list through the controller, waits for the loading HUD to go, and
 * inspects the rows, cells, HUDs and recorded URL openings. The fixture's ManualClock drives all
 * HUD timing, so delays such as the failure HUD's 1.5 s are stepped rather than waited for.
 * Settings, the URL opener and the notification observer are shared program state, so SetUp
 * installs them and TearDown removes them. Further tests cover the popover manager singleton,
 * compressed answers, and icon decoding off the main thread within a memory bound.
 */
#include "CHAppItem.h"
#include "CHMyAppsTableCellView.h"
#include "CHMyAppsViewController.h"
#include "CHMyAppsViewManager.h"
#include "CHOpeningURL.h"
#include "CHServiceAddress.h"
#include "DLAsyncImageView.h"
#include "HoverTableRowView.h"
#include "HoverTableView.h"
#include "ManualClock.h"
#include "PHProgressHUD.h"
#include "VNHTTPRequest.h"

#include "DeclaredPng.h"
#include "EventLoopWait.h"
#include "LocalServers.h"
#include "ScriptedHTTPServer.h"
#include "StderrCapture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "EnvironmentGuard.h"

#include <QApplication>
#include <QBuffer>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// The my-apps list fetched from nginx on this machine, its HUDs on a clock
// the test turns.
class MyAppsList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Proxy variables are cleared through the fixture's guard so requests go straight to the
        // local servers.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})
            m_environment.unset(name);
        const QString nginx = LocalServers::shared().startNginx();
        // An empty result means nginx started; otherwise the text says why, and the test stops.
        ASSERT_TRUE(nginx.isEmpty()) << nginx.toStdString();
        pointAt(QStringLiteral("http://127.0.0.1:%1").arg(LocalServers::shared().nginxPort()));
        // Clicks record the address instead of opening anything outside the test.
        CHOpeningURL::setURLOpener([this](const QUrl& url) { opened << url.toString(); });
        // Every CHOpeningURL announcement's object is recorded; the observer is keyed by this so
        // TearDown removes it.
        platform::NotificationCenter::defaultCenter().addObserver(this, CHOpeningURL::notificationName(), nullptr,
            [this](const platform::Notification& n) { announced << n.object.toString(); });
        controller = std::make_unique<CHMyAppsViewController>();
        // Set before any loading so every HUD runs on the test's clock.
        controller->setClock(&clock);
        controller->resize(380, 420);
    }
    void TearDown() override
    {
        // The controller goes first, while the observer and opener it may use are still installed.
        controller.reset();
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        CHOpeningURL::setURLOpener({});
        // Settings persist across tests, so the address and language list are removed to keep
        // later tests independent.
        platform::UserDefaults::standard().removeValue(CHServiceAddress::settingKey());
        platform::UserDefaults::standard().removeValue(QStringLiteral("AppleLanguages"));
    }

    static void pointAt(const QString& address)
    {
        // The list's URL is built from this setting, so each pointAt changes which server the next
        // fetch reaches.
        platform::UserDefaults::standard().setValue(CHServiceAddress::settingKey(), address);
    }

    static void serveFile(const QString& name, const QByteArray& content)
    {
        // Files go under mac/myapps/, where the list and icons are requested from.
        ASSERT_TRUE(LocalServers::shared().publishNginxFile(QStringLiteral("mac/myapps/") + name, content));
    }

    static QByteArray pngOf(QColor colour)
    {
        // An 8×8 picture of one colour, encoded as PNG in memory.
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // One entry of an XML list.
    static QString entry(const QString& key, const QString& title, std::optional<int> priority,
                         const QString& icon = QString(), const QString& link = QString())
    {
        // Title, content and price exist only under "other", so every entry shows in any language.
        // The title is inserted as is, so callers escape markup themselves.
        QString xml = QStringLiteral("<key>%1</key><dict><key>title</key><dict><key>other</key><string>%2</string></dict>"
                                     "<key>content</key><dict><key>other</key><string>About %2</string></dict>"
                                     "<key>prices</key><dict><key>other</key><string>Free</string></dict>")
                          .arg(key, title);
        // A missing priority leaves the key out entirely rather than writing zero.
        if (priority)
            xml += QStringLiteral("<key>priority</key><integer>%1</integer>").arg(*priority);
        if (!icon.isEmpty())
            xml += QStringLiteral("<key>icon_name</key><string>%1</string>").arg(icon);
        if (!link.isEmpty())
            xml += QStringLiteral("<key>down_url</key><string>%1</string>").arg(link);
        return xml + QStringLiteral("</dict>");
    }
    // A readable list with more entries than any list of ours holds.
    static QByteArray manyEntries()
    {
        QStringList entries;
        // 5000 entries with priorities cycling 0 to 6.
        for (int i = 0; i < 5000; ++i)
            entries << entry(QStringLiteral("app%1").arg(i), QStringLiteral("App %1").arg(i), i % 7);
        return listOf(entries);
    }
    static QByteArray listOf(const QStringList& entries)
    {
        // Wraps the entries in a dictionary under the "root" key, as the list reader expects.
        return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>root</key><dict>") +
                entries.join(QString()) + QStringLiteral("</dict></dict></plist>\n"))
            .toUtf8();
    }

    // Opens the list and waits until the answer has been handled (the
    // loading HUD then starts to go).
    void load()
    {
        // Starts the fetch and shows the loading HUD.
        controller->viewWillAppear();
        QPointer<PHProgressHUD> loading = PHProgressHUD::HUDForView(controller.get());
        ASSERT_TRUE(loading);
        // The QPointer turns null if the HUD is deleted, which also counts as handled.
        processEventsUntil([&] { return !loading || loading->alphaValue() < 1.0; });
        ASSERT_TRUE(!loading || loading->alphaValue() < 1.0) << "the list never arrived";
        // Let the loading HUD finish going.
        clock.advance(1.0);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QStringList titles() const
    {
        QStringList shown;
        for (int row = 0; row < controller->tableView()->numberOfRows(); ++row) {
            auto* cell = qobject_cast<CHMyAppsTableCellView*>(controller->tableView()->rowViewAtRow(row)->cellView());
            // A row without the expected cell shows as "<no cell>", so a mismatch appears in the
            // failure message instead of crashing.
            shown << (cell ? cell->lbTitle()->text() : QStringLiteral("<no cell>"));
        }
        return shown;
    }

    CHMyAppsTableCellView* cellAt(int row) const
    {
        HoverTableRowView* rowView = controller->tableView()->rowViewAtRow(row);
        return rowView ? qobject_cast<CHMyAppsTableCellView*>(rowView->cellView()) : nullptr;
    }

    // Reads VmRSS in kB from /proc/self/status; "VmRSS:   123456 kB" gives 123456 × 1024 =
    // 126418944 bytes. Returns -1 where the file or line is missing.
    static qint64 residentBytes()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return -1;
    }

    // Advanced only by the tests, so HUD timing is deterministic.
    ManualClock clock;
    std::unique_ptr<CHMyAppsViewController> controller;
    // Addresses handed to the URL opener, in order.
    QStringList opened;
    QStringList announced;
    EnvironmentGuard m_environment;
};

} // namespace

TEST_F(MyAppsList, ListsByPriorityGreatestFirstAndEqualPrioritiesInAFixedOrder)
{
    // Equal priorities used to be answered "descending" both ways, which
    // leaves their order to the sort's whims; they now keep the order of
    // their keys.
    serveFile(QStringLiteral("myapps.plist"),
              listOf({entry(QStringLiteral("d"), QStringLiteral("Low"), 1), entry(QStringLiteral("c"), QStringLiteral("Tie C"), 3),
                      entry(QStringLiteral("a"), QStringLiteral("Tie A"), 3), entry(QStringLiteral("e"), QStringLiteral("High"), 5),
                      entry(QStringLiteral("b"), QStringLiteral("Tie B"), 3), entry(QStringLiteral("f"), QStringLiteral("None"), std::nullopt)}));
    load();
    // Priority 5 first, the three ties at 3 by key a, b, c, then 1, and the entry without priority
    // last.
    const QStringList expected{QStringLiteral("High"), QStringLiteral("Tie A"), QStringLiteral("Tie B"),
                               QStringLiteral("Tie C"), QStringLiteral("Low"), QStringLiteral("None")};
    EXPECT_EQ(titles(), expected);
    // Rows carry the application's name for assistive technology.
    EXPECT_EQ(controller->tableView()->rowViewAtRow(0)->accessibleName(), QStringLiteral("High"));
    // A second load gives the same rows, neither duplicated nor reordered.
    load();
    EXPECT_EQ(titles(), expected);
}

TEST_F(MyAppsList, ListsOfTheWrongShapeShowNoRowsOrKeepTheRowsShown)
{
    const QByteArray good = listOf({entry(QStringLiteral("a"), QStringLiteral("One"), 1),
                                    entry(QStringLiteral("b"), QStringLiteral("Two"), 2)});
    const struct {
        const char* what;
        QByteArray list;
    } cases[] = {
        {"top level is an array",
         "<?xml version=\"1.0\"?><plist><array><dict><key>root</key><dict/></dict></array></plist>"},
        {"root is an array", "<?xml version=\"1.0\"?><plist><dict><key>root</key><array/></dict></plist>"},
        {"no root", "{ apps = { a = { title = { other = X; }; }; }; }"},
        {"no property list at all", "<html><body>Not here</body></html>"},
        {"truncated", "{ root = { a = { title = "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh controller per case, so the first load starts with no rows.
        controller = std::make_unique<CHMyAppsViewController>();
        controller->setClock(&clock);
        serveFile(QStringLiteral("myapps.plist"), c.list);
        StderrCapture capture;
        load();
        EXPECT_EQ(controller->tableView()->numberOfRows(), 0);
        // A bad list brings no failure message; the rows shown stay.
        serveFile(QStringLiteral("myapps.plist"), good);
        load();
        ASSERT_EQ(controller->tableView()->numberOfRows(), 2);
        serveFile(QStringLiteral("myapps.plist"), c.list);
        load();
        // The good list's rows stay, ordered Two (priority 2) before One (priority 1).
        EXPECT_EQ(titles(), QStringList({QStringLiteral("Two"), QStringLiteral("One")}));
        // A bad list leaves no failure HUD behind.
        EXPECT_TRUE(PHProgressHUD::allHUDsForView(controller.get()).isEmpty());
    }
}

TEST_F(MyAppsList, TextsFollowTheFirstPreferredLanguageElseOther)
{
    serveFile(QStringLiteral("myapps.plist"), R"plist({
        root = {
            app = {
                title = { de = "Malen"; en = "Paint"; other = "Paint (other)"; };
                content = { en = "Draw things"; other = "Draw (other)"; };
                prices = { fr = "2 €"; };
                priority = 1;
            };
        };
    })plist");
    const struct {
        QStringList languages;
        QString title, content, price;
    } rows[] = {
        {{QStringLiteral("de"), QStringLiteral("en")}, QStringLiteral("Malen"), QStringLiteral("Draw (other)"), QString()},
        {{QStringLiteral("fr")}, QStringLiteral("Paint (other)"), QStringLiteral("Draw (other)"), QStringLiteral("2 €")},
        {{QStringLiteral("ja")}, QStringLiteral("Paint (other)"), QStringLiteral("Draw (other)"), QString()},
        // Without any preferred language the "other" texts show, rather
        // than an empty row.
        {{}, QStringLiteral("Paint (other)"), QStringLiteral("Draw (other)"), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.languages.join(QLatin1Char(',')).toStdString());
        if (row.languages.isEmpty())
            platform::UserDefaults::standard().removeValue(QStringLiteral("AppleLanguages"));
        else
            platform::UserDefaults::standard().setValue(QStringLiteral("AppleLanguages"), row.languages);
        load();
        CHMyAppsTableCellView* cell = cellAt(0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->lbTitle()->text(), row.title);
        EXPECT_EQ(cell->lbContent()->text(), row.content);
        EXPECT_EQ(cell->lbPrice()->text(), row.price);
    }
}

TEST_F(MyAppsList, IconsLoadFromBesideTheListAndAnEntryWithoutIconNamesNone)
{
    serveFile(QStringLiteral("icon-red.png"), pngOf(Qt::red));
    serveFile(QStringLiteral("myapps.plist"),
              listOf({entry(QStringLiteral("a"), QStringLiteral("Red"), 2, QStringLiteral("icon-red.png")),
                      entry(QStringLiteral("b"), QStringLiteral("Bare"), 1)}));
    load();
    ASSERT_EQ(controller->appsArray().size(), 2);
    const QString list = CHMyAppsViewController::listURL().toString();
    // The icon address is the list URL's directory plus the icon name, e.g.
    // …/mac/myapps/myapps.plist gives …/mac/myapps/icon-red.png.
    EXPECT_EQ(controller->appsArray()[0]->iconUrl(), list.left(list.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/icon-red.png"));
    // No icon name: no address, rather than one ending in "(null)".
    EXPECT_EQ(controller->appsArray()[1]->iconUrl(), QString());
    // The Bare entry's icon view never starts loading.
    EXPECT_FALSE(cellAt(1)->ivIcon()->isLoadingImage());

    DLAsyncImageView* icon = cellAt(0)->ivIcon();
    EXPECT_EQ(icon->toolTipWhileLoading(), QStringLiteral("app icon"));
    // Polls for up to 60 s in 20 ms slices until the icon arrives.
    QDeadlineTimer deadline(60000);
    while (icon->isLoadingImage() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(icon->image().isNull());
    EXPECT_EQ(icon->image().pixelColor(4, 4), QColor(Qt::red));
    icon->mouseEntered(nullptr);
    // The tooltip shown on hover is still "app icon" once the picture is loaded.
    EXPECT_EQ(icon->toolTip(), QStringLiteral("app icon"));
}

TEST_F(MyAppsList, FailedFetchShowsTheFailureTextAndImageForOneAndAHalfSeconds)
{
    // A readable list as the body of an answer that is not a success.
    ScriptedHTTPServer refusing;
    // Answers 403 with a list that would parse, so a row appearing would mean the status was
    // ignored.
    refusing.setScript(QStringLiteral("/mac/myapps/myapps.plist"), [](ScriptedHTTPServer::Exchange& e) {
        const QByteArray list = listOf({entry(QStringLiteral("forged"), QStringLiteral("Forged"), 1)});
        return e.send("HTTP/1.1 403 Forbidden\r\nContent-Type: application/x-plist\r\nContent-Length: "
                      + QByteArray::number(list.size()) + "\r\n\r\n" + list);
    });
    const struct {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"nothing listens", [] { pointAt(QStringLiteral("http://127.0.0.1:%1").arg(LocalServers::freePort())); }},
        {"empty answer",
         [] {
             pointAt(QStringLiteral("http://127.0.0.1:%1").arg(LocalServers::shared().nginxPort()));
             serveFile(QStringLiteral("myapps.plist"), QByteArray());
         }},
        {"answer larger than any list",
         [] {
             // A readable list, padded past any honest size.
             pointAt(QStringLiteral("http://127.0.0.1:%1").arg(LocalServers::shared().nginxPort()));
             QByteArray padded = listOf({entry(QStringLiteral("a"), QStringLiteral("One"), 1)});
             // An 8 MiB comment (8 << 20 bytes) is placed before <plist, so the document still
             // parses but exceeds any allowed size.
             padded.insert(padded.indexOf("<plist"), "<!--" + QByteArray(8 << 20, 'x') + "-->\n");
             serveFile(QStringLiteral("myapps.plist"), padded);
         }},
        {"a list under an error status",
         [&] { pointAt(QStringLiteral("http://127.0.0.1:%1").arg(refusing.port())); }},
        {"more entries than any list of ours",
         [] {
             pointAt(QStringLiteral("http://127.0.0.1:%1").arg(LocalServers::shared().nginxPort()));
             serveFile(QStringLiteral("myapps.plist"), manyEntries());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh controller per case, so no rows carry over.
        controller = std::make_unique<CHMyAppsViewController>();
        controller->setClock(&clock);
        controller->resize(380, 420);
        c.arrange();
        controller->viewWillAppear();
        QPointer<PHProgressHUD> loading = PHProgressHUD::HUDForView(controller.get());
        ASSERT_TRUE(loading);
        EXPECT_EQ(loading->labelText(), QStringLiteral("Loading, one moment please..."));
        PHProgressHUD* failure = nullptr;
        QDeadlineTimer deadline(60000);
        // The failure HUD is any HUD for the view other than the loading one; polled for up to 60
        // s.
        while (!failure && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            for (PHProgressHUD* hud : PHProgressHUD::allHUDsForView(controller.get()))
                if (hud != loading)
                    failure = hud;
        }
        ASSERT_NE(failure, nullptr);
        QPointer<PHProgressHUD> shown = failure;
        EXPECT_EQ(failure->labelText(), QStringLiteral("The list could not be loaded."));
        EXPECT_EQ(failure->mode(), int(PHProgressHUD::CustomView));
        auto* image = qobject_cast<QLabel*>(failure->customView());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), QSize(48, 48));

        // At 1.49 s the failure HUD is still fully shown; 0.02 s more makes 1.51 s, past 1.5 s, so
        // it starts to fade. Another 2 s finishes the fade, and the deferred delete removes it.
        clock.advance(1.49);
        QCoreApplication::processEvents();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->alphaValue(), 1.0);
        clock.advance(0.02);
        EXPECT_LT(shown->alphaValue(), 1.0);
        clock.advance(2.0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(shown);
        // No case shows rows, including the forged list under 403.
        EXPECT_EQ(controller->tableView()->numberOfRows(), 0);
    }
}

TEST_F(MyAppsList, ClickAnnouncesAndOpensTheStoreFormOfTheLinkOnce)
{
    serveFile(QStringLiteral("myapps.plist"),
              listOf({entry(QStringLiteral("a"), QStringLiteral("Linked"), 2, QString(), QStringLiteral("https://apps.example/app/id42")),
                      entry(QStringLiteral("b"), QStringLiteral("Bare link"), 1, QString(), QStringLiteral("store-item-7")),
                      entry(QStringLiteral("c"), QStringLiteral("Unlinked"), 0)}));
    load();
    HoverTableView* table = controller->tableView();
    table->selectRow(0);
    // Selecting the same row again opens nothing more.
    table->selectRow(0);
    // The https scheme is replaced by macappstore.
    EXPECT_EQ(opened, QStringList{QStringLiteral("macappstore://apps.example/app/id42")});
    EXPECT_EQ(announced, QStringList{QStringLiteral("MoreAppTableItemClicked - macappstore://apps.example/app/id42")});
    table->selectRow(1);
    EXPECT_EQ(opened.value(1), QStringLiteral("macappstore://store-item-7"));
    table->selectRow(2);
    // The row without a link opens nothing, so the count stays at 2.
    EXPECT_EQ(opened.size(), 2);
}

TEST(MyAppsManager, EveryShowingBuildsAFreshPopoverAndASecondManagerIsRefused)
{
    CHMyAppsViewManager* manager = CHMyAppsViewManager::sharedCHMyAppsViewManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(CHMyAppsViewManager::sharedCHMyAppsViewManager(), manager);
    {
        StderrCapture capture;
        // A second instance is refused with nullptr and an error printed to stderr.
        EXPECT_EQ(CHMyAppsViewManager::alloc(), nullptr);
        EXPECT_TRUE(capture.text().contains(
            QStringLiteral("*** Error: alloc another object!!! This MACRO only supports really singleton class.")));
    }
    // Nothing listens there: the popover's fetch fails quickly and locally.
    platform::UserDefaults::standard().setValue(CHServiceAddress::settingKey(),
                                                QStringLiteral("http://127.0.0.1:%1").arg(LocalServers::freePort()));
    QWidget anchor;
    anchor.resize(100, 30);
    anchor.show();
    manager->showPopoverRelativeToRect(QRectF(0, 0, 100, 30), &anchor, platform::Popover::MaxYEdge);
    QPointer<platform::Popover> first = manager->myAppsPopover();
    QPointer<CHMyAppsViewController> firstController = manager->myAppsViewController();
    ASSERT_TRUE(first);
    ASSERT_TRUE(firstController);
    EXPECT_EQ(first->behavior(), platform::Popover::Transient);
    EXPECT_EQ(first->contentViewController(), firstController.data());
    // Showing the popover starts the controller's fetch at once.
    EXPECT_NE(firstController->vnHTTPRequest(), nullptr);

    // Transient: a click elsewhere in the program closes it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), anchor.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A press elsewhere in the program closes a transient popover synchronously.
    QApplication::sendEvent(&anchor, &press);
    EXPECT_FALSE(first->isShown());
    // One 20 s deadline covers both waits below.
    QDeadlineTimer deadline(20000);
    while ((first || firstController) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(first);
    EXPECT_FALSE(firstController);
    // Once closed, the popover and its controller are deleted and the manager forgets the popover.
    EXPECT_EQ(manager->myAppsPopover(), nullptr);

    manager->showPopoverRelativeToRect(QRectF(0, 0, 100, 30), &anchor, platform::Popover::MaxYEdge);
    ASSERT_NE(manager->myAppsPopover(), nullptr);
    // Closing programmatically deletes the second popover too.
    manager->myAppsPopover()->performClose();
    QPointer<platform::Popover> second = manager->myAppsPopover();
    while (second && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(second);
    platform::UserDefaults::standard().removeValue(CHServiceAddress::settingKey());
}

TEST_F(MyAppsList, RowTextsFromTheServerShowAsPlainText)
{
    const QString markup = QStringLiteral("<a href=\"file:///etc/hostname\">Paint</a><img src=\"/etc/hostname\">");
    serveFile(QStringLiteral("myapps.plist"),
              listOf({entry(QStringLiteral("a"), markup.toHtmlEscaped(), 1)}));
    load();
    CHMyAppsTableCellView* cell = cellAt(0);
    ASSERT_NE(cell, nullptr);
    // The markup shows literally instead of as a link or picture.
    EXPECT_EQ(cell->lbTitle()->text(), markup);
    for (QLabel* label : {cell->lbTitle(), cell->lbContent(), cell->lbPrice()}) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(label->openExternalLinks());
    }
}

TEST_F(MyAppsList, ListArrivesFromAHostThatCompressesItAndFromOneThatDoesNot)
{
    serveFile(QStringLiteral("myapps.plist"),
              listOf({entry(QStringLiteral("a"), QStringLiteral("One"), 2), entry(QStringLiteral("b"), QStringLiteral("Two"), 1)}));
    const struct {
        int port;
        bool compressed;
    } hosts[] = {{LocalServers::shared().nginxPort(), true}, {LocalServers::shared().nginxPlainPort(), false}};
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.port);
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(host.port);
        pointAt(address);
        // A direct synchronous request confirms whether this host compresses its answer before the
        // controller is tried against it.
        auto probe = VNHTTPRequest::requestWithURL(CHMyAppsViewController::listURL());
        probe->startSynchronous();
        ASSERT_FALSE(probe->error());
        ASSERT_EQ(probe->isResponseCompressed(), host.compressed);

        controller = std::make_unique<CHMyAppsViewController>();
        controller->setClock(&clock);
        controller->resize(380, 420);
        load();
        // The same rows show whether the answer came compressed or not.
        EXPECT_EQ(titles(), QStringList({QStringLiteral("One"), QStringLiteral("Two")}));
    }
}

TEST_F(MyAppsList, FiveHundredIconsDeclaringHugePicturesLeaveMemoryAndTheMainThreadAlone)
{
    const QByteArray huge = declaredPng(5000, 5000);
    // Small on the wire despite the picture size its header declares.
    ASSERT_LT(huge.size(), 256 * 1024);
    serveFile(QStringLiteral("huge.png"), huge);
    serveFile(QStringLiteral("small.png"), pngOf(Qt::green));
    QStringList entries;
    for (int i = 0; i < 500; ++i)
        entries << entry(QStringLiteral("app%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("App %1").arg(i), 0,
                         i == 250 ? QStringLiteral("small.png") : QStringLiteral("huge.png"));
    serveFile(QStringLiteral("myapps.plist"), listOf(entries));

    // Every decode, where it runs and how many run at once.
    struct Decodes {
        std::mutex lock;
        int begun = 0;
        int running = 0;
        int mostAtOnce = 0;
        int onTheMainThread = 0;
    };
    // Shared so the callback's counters stay valid for as long as the callback is installed; every
    // change happens under the mutex.
    auto decodes = std::make_shared<Decodes>();
    QThread* const mainThread = QThread::currentThread();
    // Called with true when a decode begins and false when it ends, on the thread doing the
    // decode. mostAtOnce keeps the peak of running.
    DLAsyncImageView::setDecodeWatch([decodes, mainThread](bool begins) {
        std::lock_guard lock(decodes->lock);
        decodes->onTheMainThread += QThread::currentThread() == mainThread;
        if (!begins) {
            --decodes->running;
            return;
        }
        ++decodes->begun;
        decodes->mostAtOnce = std::max(decodes->mostAtOnce, ++decodes->running);
    });
    // Removes the watch on every exit from the test, including a failed assertion.
    const auto unwatch = qScopeGuard([] { DLAsyncImageView::setDecodeWatch({}); });

    constexpr qint64 MiB = 1 << 20;
    // Measured before loading, so only growth from the list and icons counts.
    const qint64 baseline = residentBytes();
    ASSERT_GT(baseline, 0);
    load();
    ASSERT_EQ(controller->tableView()->numberOfRows(), 500);
    // Every row built now (the table builds a few each turn).
    ASSERT_NE(controller->tableView()->rowViewAtRow(499), nullptr);

    // The memory, watched on the main thread while the icons load.
    qint64 peak = baseline;
    QTimer watch;
    // Samples every 10 ms, only when the main thread runs its event loop.
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] { peak = std::max(peak, residentBytes()); });
    watch.start();
    const auto loading = [&] {
        for (int row = 0; row < 500; ++row) {
            if (cellAt(row)->ivIcon()->isLoadingImage())
                return true;
        }
        return false;
    };
    // (Gives up early once past the bound, rather than filling the machine.)
    processEventsUntil([&] { return !loading() || peak - baseline > 300 * MiB; }, 5 * 60 * 1000);
    watch.stop();
    EXPECT_FALSE(loading());

    EXPECT_LT(peak - baseline, 300 * MiB) << "resident memory grew by " << (peak - baseline) / MiB << " MiB";
    {
        // Every icon judged and decoded, a few at a time, none of them on
        // the main thread. (A decode an earlier test left queued may come
        // too.)
        std::lock_guard lock(decodes->lock);
        // At least one decode per icon; more may come from decodes an earlier test left queued.
        EXPECT_GE(decodes->begun, 500);
        EXPECT_EQ(decodes->onTheMainThread, 0);
        EXPECT_LE(decodes->mostAtOnce, DLAsyncImageView::kDecodesAtOnce);
    }
    // The pictures too large for a row were refused; the honest one shows,
    // kept at the size the row shows it.
    int refused = 0;
    for (int row = 0; row < 500; ++row) {
        DLAsyncImageView* icon = cellAt(row)->ivIcon();
        if (icon->didFailLoadingImage() && icon->image().isNull())
            ++refused;
    }
    // All 500 icons but the small green one are refused.
    EXPECT_EQ(refused, 499);
    const int greenRow = int(titles().indexOf(QStringLiteral("App 250")));
    ASSERT_GE(greenRow, 0);
    DLAsyncImageView* green = cellAt(greenRow)->ivIcon();
    ASSERT_FALSE(green->image().isNull());
    EXPECT_EQ(green->image().pixelColor(2, 2), QColor(Qt::green));
}
