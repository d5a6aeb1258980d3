// How long the main thread goes without turning its event loop while the
// my-apps list arrives and is read: a 2 MB list from a server on this
// machine, opened as the popover opens it, in a shown window. The figure is
// the longest gap between two turns of the loop, from the request's start
// until every row is built ("longest_gap_ms"), beside the time until the
// first rows showed ("list_shown_ms") and until the last was built
// ("all_rows_ms"), each the worst of the runs. The lists: as many entries as
// a list may hold, each with a description of 4000 letters (as one word, or
// as words of a few letters), and a few entries whose descriptions are
// hundreds of kilobytes.
#include "support/BenchMain.h"

#include "CHMyAppsViewController.h"
#include "CHServiceAddress.h"
#include "HoverTableView.h"

#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// The list: 2 MB of entries of the served shape, each a different app with
// a description of the given length, in words or as one, just within the
// size a list may have.
QByteArray twoMegabyteList(int descriptionBytes, bool inWords)
{
    QByteArray description(descriptionBytes, 'c');
    if (inWords) {
        description.clear();
        for (int word = 0; description.size() < descriptionBytes; ++word)
            description += QByteArray("word") + QByteArray::number(word % 97) + ' ';
        description.truncate(descriptionBytes);
    }
    QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>root</key><dict>";
    for (int i = 0; list.size() + descriptionBytes + 600 < 2000 * 1024; ++i) {
        const QByteArray n = QByteArray::number(i);
        list += "<key>app" + n + "</key><dict><key>title</key><dict><key>other</key><string>App " + n
            + "</string><key>en</key><string>Application number " + n + " with a longer English title</string></dict>"
            + "<key>content</key><dict><key>other</key><string>" + description + "</string></dict>"
            + "<key>prices</key><dict><key>other</key><string>Free</string></dict>"
            + "<key>down_url</key><string>https://apps.example/app/" + n + "</string>"
            + "<key>priority</key><integer>" + QByteArray::number(i % 17) + "</integer></dict>";
    }
    return list + "</dict></dict></plist>\n";
}

// Answers every request on 127.0.0.1 with the list, one connection at a time.
class ListServer {
public:
    explicit ListServer(QByteArray body)
        : m_answer("HTTP/1.1 200 OK\r\nContent-Type: application/x-plist\r\nConnection: close\r\nContent-Length: "
              + QByteArray::number(body.size()) + "\r\n\r\n" + body)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ListServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd p { m_fd, POLLIN, 0 };
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            char buffer[4096];
            QByteArray request;
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, n);
            }
            for (qsizetype done = 0; done < m_answer.size();) {
                const ssize_t n = ::send(client, m_answer.constData() + done, size_t(m_answer.size() - done), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += n;
            }
            ::close(client);
        }
    }

    QByteArray m_answer;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

void BM_MyAppsTwoMegabyteList(benchmark::State& state)
{
    ListServer server(twoMegabyteList(int(state.range(0)), state.range(1) != 0));
    platform::UserDefaults::standard().setValue(CHServiceAddress::settingKey(),
        QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    {
        // The program has shown windows and text long before a popover
        // opens: the process's first window, which loads the fonts, is not
        // the list's.
        CHMyAppsViewController warmUp;
        warmUp.show();
        QCoreApplication::processEvents();
    }
    qint64 longestGap = 0;
    qint64 shown = 0;
    qint64 whole = 0;
    for (auto _ : state) {
        CHMyAppsViewController controller;
        controller.resize(380, 420);
        controller.show();
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 gap = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            gap = std::max(gap, now - last);
            last = now;
        });
        clock.start();
        tick.start();
        controller.viewWillAppear();
        HoverTableView* table = controller.tableView();
        while (table->numberOfRows() == 0 && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        shown = std::max(shown, clock.elapsed());
        while (table->numberOfBuiltRows() < table->numberOfRows() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The last rows' turn, and the paint that follows it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        gap = std::max(gap, clock.elapsed() - last);
        whole = std::max(whole, clock.elapsed());
        longestGap = std::max(longestGap, gap);
        state.counters["rows"] = table->numberOfRows();
        controller.viewWillDisappear();
    }
    state.counters["longest_gap_ms"] = double(longestGap);
    state.counters["list_shown_ms"] = double(shown);
    state.counters["all_rows_ms"] = double(whole);
}
// Description bytes per entry; in words (1) or one word (0).
BENCHMARK(BM_MyAppsTwoMegabyteList)
    ->ArgNames({"description", "words"})
    ->Args({4000, 0})
    ->Args({4000, 1})
    ->Args({500 * 1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return runToolBenchmarks<QApplication>(argc, argv);
}
