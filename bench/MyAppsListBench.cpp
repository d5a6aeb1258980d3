// How long the main thread goes without turning its event loop while the
// my-apps list arrives and is read: a 2 MB list from a server on this
// machine, opened as the popover opens it. The figure is the longest gap
// between two turns of the loop, from the request's start to the rows'
// arrival ("longest_gap_ms"), beside the whole time it took.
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
// a long description, as many as a list of ours may hold, just within the
// size it may have.
QByteArray twoMegabyteList()
{
    QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>root</key><dict>";
    for (int i = 0; list.size() < 2000 * 1024; ++i) {
        const QByteArray n = QByteArray::number(i);
        list += "<key>app" + n + "</key><dict><key>title</key><dict><key>other</key><string>App " + n
            + "</string><key>en</key><string>Application number " + n + " with a longer English title</string></dict>"
            + "<key>content</key><dict><key>other</key><string>" + QByteArray(4000, 'c') + "</string></dict>"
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
    ListServer server(twoMegabyteList());
    platform::UserDefaults::standard().setValue(CHServiceAddress::settingKey(),
        QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    qint64 longestGap = 0;
    qint64 whole = 0;
    for (auto _ : state) {
        CHMyAppsViewController controller;
        controller.resize(380, 420);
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
        while (controller.tableView()->numberOfRows() == 0 && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        gap = std::max(gap, clock.elapsed() - last);
        whole = clock.elapsed();
        longestGap = std::max(longestGap, gap);
        controller.viewWillDisappear();
    }
    state.counters["longest_gap_ms"] = double(longestGap);
    state.counters["list_shown_ms"] = double(whole);
}
BENCHMARK(BM_MyAppsTwoMegabyteList)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return runToolBenchmarks<QApplication>(argc, argv);
}
