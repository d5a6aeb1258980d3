// Fetches the remote configuration for end-to-end tests, from the service
// address in the program's settings, and acts on it as the program would:
// a configuration that names a newer version shows the reminder alert.
// The probe runs as version 1.0.
//
// It watches its main thread meanwhile: a timer that asks to tick every
// millisecond notes the longest wait between ticks, from the moment the
// configuration arrives to the first paint of the alert. "shown.txt" in
// the working folder then gets
//   longest_stall_ms=N arrival_to_paint_ms=N shown_characters=N
// (the last: the longest text the alert's labels were given). The alert's
// answer goes to "answer.txt" (1000 for its first button, 1001 for the
// second) and the probe ends. A store link handed to the opener goes to
// "opened.txt"; no browser is started. A fetch that brings no
// configuration writes "failed.txt" (the request's error, code and
// message, with the stream's message under it, or "no configuration") and
// the probe ends once the configuration has heard of it.
#include "CHOpeningURL.h"
#include "CHServerConfig.h"
#include "CHServerConfigFetcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {
void writeFile(const QString& name, const QString& text)
{
    QFile file(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

// How long the main thread goes without turning its event loop.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        m_clock.start();
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, this, [this] { note(); });
    }
    void arrived()
    {
        if (m_arrival >= 0)
            return;
        m_arrival = m_clock.elapsed();
        m_last = m_arrival;
        m_tick.start();
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* box = qobject_cast<QMessageBox*>(static_cast<QWidget*>(watched)->window());
        if (!box)
            return false;
        note();
        m_tick.stop();
        qApp->removeEventFilter(this);
        qsizetype shown = 0;
        for (QLabel* label : box->findChildren<QLabel*>())
            shown = std::max(shown, label->text().size());
        writeFile(QStringLiteral("shown.txt"), QStringLiteral("longest_stall_ms=%1 arrival_to_paint_ms=%2 shown_characters=%3")
                                                   .arg(m_longest)
                                                   .arg(m_clock.elapsed() - m_arrival)
                                                   .arg(shown));
        return false;
    }

private:
    void note()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_arrival = -1;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The program's own fetcher, noting when the answer reaches the main thread.
class WatchedFetcher : public CHServerConfigFetcher {
public:
    explicit WatchedFetcher(StallWatch& watch)
        : m_watch(watch)
        , m_inner(CHServerConfigFetcher::makeHTTPFetcher())
    {
    }
    void fetch(const QUrl& url, Completion completion) override
    {
        m_inner->fetch(url, [this, completion](const Result& result) {
            m_watch.arrived();
            completion(result);
            if (result.error) {
                QString text = QStringLiteral("code=%1 message=%2").arg(result.error->code).arg(result.error->message);
                if (result.error->underlyingError)
                    text += QStringLiteral("\nunder: %1").arg(result.error->underlyingError->message);
                writeFile(QStringLiteral("failed.txt"), text);
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            } else if (!result.body) {
                writeFile(QStringLiteral("failed.txt"), QStringLiteral("no configuration"));
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
        });
    }

private:
    StallWatch& m_watch;
    std::unique_ptr<CHServerConfigFetcher> m_inner;
};

// Hears the alert's answer: the reminder tells the delegate nothing, so
// the answer is read from where the configuration keeps the alert.
class AnswerWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                const int index = box->buttons().indexOf(box->clickedButton());
                if (index >= 0) {
                    writeFile(QStringLiteral("answer.txt"), QString::number(1000 + index));
                    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                }
            }
        }
        return false;
    }
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The program's settings file, where the tests put the service address.
    QApplication::setApplicationName(QStringLiteral("Velumo"));
    QApplication::setOrganizationName(QStringLiteral("Velumo"));
    CHOpeningURL::setURLOpener([](const QUrl& url) { writeFile(QStringLiteral("opened.txt"), url.toString()); });
    CHServerConfig::setRunningVersionForTesting(QStringLiteral("1.0"));

    StallWatch stalls;
    AnswerWatch answers;
    app.installEventFilter(&answers);
    CHServerConfig* config = CHServerConfig::sharedCHServerConfig();
    config->setFetcher(std::make_unique<WatchedFetcher>(stalls));
    QTimer::singleShot(0, &app, [config] { config->postConfigInfoRequest(); });
    return app.exec();
}
