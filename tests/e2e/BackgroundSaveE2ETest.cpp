// Saving a large picture on the real program: the window keeps answering the
// window manager's ping while the file is written, a stroke drawn meanwhile
// shows on the screen, and the file (read back by an independent decoder)
// holds the picture as it was when the save began. The saving thread is held
// still meanwhile, as a slow disk would hold it, so the stroke lands during
// the save however quick the machine.
#include "E2EHarness.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QThread>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <sys/ptrace.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

// Sends _NET_WM_PING to a window over and over from a connection of its
// own, the way a window manager does, and notes when each answer came.
class Pinger {
public:
    Pinger(const QString& display, quint32 window)
        : m_window(window)
    {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // The answer goes to the root window, to the client that redirects
        // its children's requests: the window manager, which this server
        // does not have. So this one stands in for it while it pings: it
        // maps and places windows as they ask.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        m_ready = m_protocols && m_ping;
    }
    ~Pinger()
    {
        stop();
        xcb_disconnect(m_connection);
    }
    bool ready() const { return m_ready; }

    void start()
    {
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_ready) {
            const uint32_t none = 0;
            xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &none);
            xcb_flush(m_connection);
        }
    }
    // Pings sent and answered between two moments (monotonic ms), and the
    // longest wait for an answer among them.
    struct Tally {
        int answered = 0;
        qint64 longestMs = 0;
    };
    Tally between(qint64 from, qint64 to)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        Tally tally;
        for (const auto& [sent, answered] : m_pings) {
            if (sent < from || sent > to)
                continue;
            if (answered >= 0 && answered <= to)
                ++tally.answered;
            tally.longestMs = std::max(tally.longestMs, (answered >= 0 ? answered : to) - sent);
        }
        return tally;
    }
    static qint64 now()
    {
        static QElapsedTimer clock = [] {
            QElapsedTimer c;
            c.start();
            return c;
        }();
        return clock.elapsed();
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }
    void configure(const xcb_configure_request_event_t& request)
    {
        uint32_t values[7];
        int count = 0;
        const uint16_t mask = request.value_mask
            & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT
               | XCB_CONFIG_WINDOW_BORDER_WIDTH);
        if (mask & XCB_CONFIG_WINDOW_X)
            values[count++] = uint32_t(request.x);
        if (mask & XCB_CONFIG_WINDOW_Y)
            values[count++] = uint32_t(request.y);
        if (mask & XCB_CONFIG_WINDOW_WIDTH)
            values[count++] = request.width;
        if (mask & XCB_CONFIG_WINDOW_HEIGHT)
            values[count++] = request.height;
        if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH)
            values[count++] = request.border_width;
        xcb_configure_window(m_connection, request.window, mask, values);
        xcb_flush(m_connection);
    }
    void run()
    {
        quint32 serial = 1;
        std::size_t waiting = std::size_t(-1);
        while (!m_stop) {
            if (waiting == std::size_t(-1)) {
                xcb_client_message_event_t event{};
                event.response_type = XCB_CLIENT_MESSAGE;
                event.format = 32;
                event.window = m_window;
                event.type = m_protocols;
                event.data.data32[0] = m_ping;
                event.data.data32[1] = ++serial;
                event.data.data32[2] = m_window;
                xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
                xcb_flush(m_connection);
                std::lock_guard<std::mutex> hold(m_lock);
                m_pings.emplace_back(now(), -1);
                waiting = m_pings.size() - 1;
            }
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == XCB_MAP_REQUEST) {
                    xcb_map_window(m_connection, reinterpret_cast<xcb_map_request_event_t*>(event)->window);
                    xcb_flush(m_connection);
                } else if ((event->response_type & 0x7f) == XCB_CONFIGURE_REQUEST) {
                    configure(*reinterpret_cast<xcb_configure_request_event_t*>(event));
                } else if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                    if (message->type == m_protocols && message->data.data32[0] == m_ping
                        && message->data.data32[1] == serial && waiting != std::size_t(-1)) {
                        std::lock_guard<std::mutex> hold(m_lock);
                        m_pings[waiting].second = now();
                        waiting = std::size_t(-1);
                    }
                }
                std::free(event);
            }
            QThread::msleep(2);
        }
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_ping = 0;
    bool m_ready = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::pair<qint64, qint64>> m_pings; // sent, answered (-1: not yet)
};

// Holds one thread of another process still until released, the rest of the
// process running on: ptrace's seize and interrupt stop that thread alone.
class HeldThread {
public:
    ~HeldThread() { release(); }

    // Waits for a thread of process pid named name and stops it; false when
    // none showed while worthWaiting held, or it ended before it stopped.
    bool hold(qint64 pid, const QByteArray& name, const std::function<bool()>& worthWaiting)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < E2EHarness::kDeadlineMs && worthWaiting()) {
            if (const pid_t thread = threadNamed(pid, name)) {
                if (ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0)
                    return false;
                m_thread = thread;
                int status = 0;
                return ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr) == 0
                    && waitpid(thread, &status, __WALL) == thread && WIFSTOPPED(status);
            }
            QThread::usleep(200);
        }
        return false;
    }
    void release()
    {
        if (m_thread)
            ptrace(PTRACE_DETACH, m_thread, nullptr, nullptr);
        m_thread = 0;
    }

private:
    static pid_t threadNamed(qint64 pid, const QByteArray& name)
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& thread : threads) {
            QFile comm(tasks + QLatin1Char('/') + thread + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
                return pid_t(thread.toInt());
        }
        return 0;
    }

    pid_t m_thread = 0;
};

// Grain on a gradient, opaque: a picture that takes its time to deflate.
QImage grainyGradientPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    std::mt19937 random(5);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(random() % 64);
            row[x] = qRgb((x / 16 + grain) % 256, (y / 12 + grain) % 256, (x / 16 + y / 12 + grain) % 256);
        }
    }
    return picture;
}

// One save of the picture at path, its thread held still while a stroke is
// drawn. False when the save ended before its thread could be held (a very
// quick machine), so this run could not draw during the save; the checks of
// a run that could are made here.
bool saveWithAStrokeMeanwhile(const QString& path, const QImage& original)
{
    E2EHarness h;
    EXPECT_TRUE(h.startServer());
    EXPECT_TRUE(QImageWriter(path, "png").write(original));
    EXPECT_TRUE(h.launch({path}));
    const QString window = h.waitForWindow(QStringLiteral("noise.png"));
    EXPECT_FALSE(window.isEmpty()) << h.standardError().toStdString();
    if (window.isEmpty())
        return true;
    h.focus(window);
    const QRect canvas = h.canvasExtents(window);
    EXPECT_TRUE(canvas.isValid());
    // The picture is in once its top-left pixel shows.
    const QPoint corner = canvas.topLeft();
    EXPECT_TRUE(E2EHarness::waitUntil([&] { return h.screenPixel(QString(), corner) == original.pixel(0, 0); }));

    Pinger pinger(h.display(), window.toUInt());
    EXPECT_TRUE(pinger.ready());
    pinger.start();
    const QDateTime written = QFileInfo(path).lastModified();
    const auto fileUntouched = [&] { return QFileInfo(path).lastModified() == written; };

    h.key(QStringLiteral("ctrl+s"));
    HeldThread save;
    const bool held = save.hold(h.processId(), QByteArrayLiteral("document-save"), fileUntouched) && fileUntouched();
    const qint64 heldSince = Pinger::now();
    if (held) {
        // A stroke goes onto the picture at once and shows on the screen.
        const QPoint from = canvas.topLeft() + QPoint(40, 60);
        const QPoint middle = from + QPoint(100, 0);
        const QRgb before = original.pixel(middle - canvas.topLeft());
        h.drag(from, from + QPoint(200, 0), window);
        EXPECT_TRUE(E2EHarness::waitUntil([&] { return h.screenPixel(QString(), middle) != before; }))
            << "the stroke drawn during the save did not show";
        // A save that takes its time says so.
        EXPECT_FALSE(h.waitForWindow(QStringLiteral("^Saving “noise.png”")).isEmpty()) << "no progress window";
        // The file is replaced only when the save ends.
        EXPECT_TRUE(fileUntouched());
        const Pinger::Tally tally = pinger.between(heldSince, Pinger::now());
        EXPECT_GT(tally.answered, 0) << "no ping was answered while the save wrote";
        ::testing::Test::RecordProperty("longest_unanswered_ms", int(tally.longestMs));
        std::printf("%d pings answered while the save was held, the longest wait %lld ms\n", tally.answered,
                    static_cast<long long>(tally.longestMs));
        save.release();

        // The progress window goes when the save ends, and the file then
        // holds the picture of the save's start, without the stroke.
        EXPECT_TRUE(h.waitForNoWindow(QStringLiteral("^Saving “noise.png”")));
        EXPECT_TRUE(E2EHarness::waitUntil([&] { return !fileUntouched(); }));
        const QImage saved = h.decodeIndependently(path);
        EXPECT_EQ(saved.size(), original.size());
        EXPECT_TRUE(saved.convertToFormat(QImage::Format_RGB32) == original) << "the file is not the picture of the save's start";
        // The picture still holds the stroke (it is the document's, unsaved).
        EXPECT_NE(h.screenPixel(QString(), middle), before);
    }
    save.release();
    pinger.stop();
    if (!held)
        return false;

    // It is edited: quitting asks, and "Don't Save" ends the program.
    h.focus(window);
    h.key(QStringLiteral("ctrl+q"));
    const QString alert = h.waitForWindow(QStringLiteral("^Velumo$"));
    EXPECT_FALSE(alert.isEmpty()) << "quitting did not ask about the stroke";
    h.focus(alert);
    h.key(QStringLiteral("ctrl+d"));
    EXPECT_EQ(h.waitForExit(), 0);
    EXPECT_FALSE(h.stderrHasSanitizerReport()) << h.standardError().toStdString();
    return true;
}

} // namespace

TEST(BackgroundSaveE2E, TheWindowAnswersWhileASaveWritesAndTheFileHoldsThePictureOfItsStart)
{
    E2EHarness files;
    const QString path = files.workDir() + QStringLiteral("/noise.png");
    const QImage original = grainyGradientPicture(QSize(4000, 3000));
    // A very quick machine may end the save before its thread is found: the
    // program is started again, a few times at most.
    bool held = false;
    for (int run = 0; run < 4 && !held && !HasFailure(); ++run)
        held = saveWithAStrokeMeanwhile(path, original);
    EXPECT_TRUE(held) << "every save ended before its thread could be held";
}
