/*
 * Test helpers that replace a process-wide hook while an object lives: the log sink, the alert
 * presenter, the desktop URL handlers and an environment variable. Free functions drive widgets
 * with synthetic key and mouse events and pump the event loop. The two alert helpers keep the
 * presenter they replaced and restore it on destruction, so they nest. The log capture instead
 * resets logging, and the URL recorder unsets its schemes.
 */
#include "VTRUITestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

DebugLogCapture::DebugLogCapture()
{
    // Logging is reset before the one-time configuration. The sink lambda captures this and
    // appends each line to m_lines, which is why copying is deleted.
    Debug::resetForTesting();
    Debug::doCustomConfigOneTime(Debug::Level::INF, Debug::Level::VBO, {},
                                 [this](Debug::Level, const QString& text) { m_lines << text; });
}

DebugLogCapture::~DebugLogCapture()
{
    Debug::resetForTesting();
}

bool DebugLogCapture::contains(const QString& part) const
{
    for (const QString& line : m_lines) {
        if (line.contains(part))
            return true;
    }
    return false;
}

AlertRecorder::AlertRecorder()
{
    // setAlertPresenter returns the presenter it replaces, so the destructor can put that one
    // back.
    m_previous = UIUtil::setAlertPresenter([this](const UIUtil::AlertRequest& request) { m_alerts << request; });
}

AlertRecorder::~AlertRecorder()
{
    UIUtil::setAlertPresenter(m_previous);
}

MessageBoxDismisser::MessageBoxDismisser()
{
    // Each alert runs the real modal box through presentWithMessageBox, which blocks in its own
    // event loop. The timer is started before that call so it can close the box from inside that
    // loop.
    m_previous = UIUtil::setAlertPresenter([this](const UIUtil::AlertRequest& request) {
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll] {
            // This polls every 10 ms because the box may not yet be the active modal widget on
            // early ticks. The first QMessageBox found has its texts recorded, is accepted and
            // stops the timer, which lets presentWithMessageBox return.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_texts << box->text();
                m_informativeTexts << box->informativeText();
                box->accept();
                poll->stop();
            }
        });
        poll->start();
        UIUtil::presentWithMessageBox(request);
        // The timer is deleted only after the box has closed and the call has returned.
        delete poll;
    });
}

MessageBoxDismisser::~MessageBoxDismisser()
{
    UIUtil::setAlertPresenter(m_previous);
}

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

bool showAndActivate(QWidget& window)
{
    window.show();
    window.activateWindow();
    QElapsedTimer clock;
    clock.start();
    // This waits at most 2000 ms, processing events in slices of up to 20 ms. It returns false
    // instead of failing when activation never arrives.
    while (QApplication::activeWindow() != &window && clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return QApplication::activeWindow() == &window;
}

void pressKey(QWidget* widget, int key)
{
    // sendEvent delivers synchronously, so both events have been handled when this returns. No
    // modifiers are set.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void processEventsFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // This spins instead of sleeping so timers and queued signals run, and the 5 ms cap per call
    // keeps the overrun small.
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

#include <QDesktopServices>

UrlRecorder::UrlRecorder(const QStringList& schemes)
    : m_schemes(schemes)
{
    // openUrl is invoked by name, so it must stay a slot.
    for (const QString& scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");
}

UrlRecorder::~UrlRecorder()
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

ResourceFolderOverride::ResourceFolderOverride(const QString& path)
    : m_environment("VELUMO_SHARE_DIR", path.toLocal8Bit())
{
}

#include <QMouseEvent>

void sendMouse(QWidget* widget, int type, const QPointF& point)
{
    const auto eventType = QEvent::Type(type);
    // A press has button Left and holds Left, a move has no button but holds Left, and a release
    // has button Left and holds nothing, as in a drag.
    const Qt::MouseButton button = eventType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = eventType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(eventType, point, widget->mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
