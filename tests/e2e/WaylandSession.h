#pragma once

#include <QImage>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <sys/types.h>

class E2EHarness;

// A Wayland desktop for the end-to-end tests: a compositor (sway) on its
// headless back end with one screen, XWayland beside it as on a user's
// desktop, and a pointer on its seat. Programs the harness launches get the
// session's environment (its Wayland socket, XWayland's display,
// XDG_SESSION_TYPE=wayland) and no QT_QPA_PLATFORM, so they choose their
// platform as they would on that desktop.
//
// Input comes as a user's does, through the compositor: the pointer is a
// virtual mouse on the compositor's seat (the seat's own cursor commands
// send no motion while a button is held, so they cannot drag), and keys go
// to XWayland's focused window (the harness's key()). The screen is read
// back with grim, from the compositor's own output.
//
//     WaylandSession session;
//     E2EHarness h;
//     ASSERT_TRUE(session.start(h));
//     h.launch();
//     session.click(h.controlExtents(QStringLiteral("Eraser"), window).center());
//     const QImage screen = session.grab();
class WaylandSession {
public:
    WaylandSession();
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    // The session's programs that are not installed; empty when all are.
    static QStringList missingPrograms();

    // Whether the compositor runs XWayland beside it, as most desktops do.
    enum class XServer { Beside, None };
    // Starts the compositor with a screen of that size, waits until XWayland
    // (if any) answers and the seat has its pointer, and makes the harness
    // launch into the session. False (with what the compositor said on
    // standard error) when it did not come up.
    bool start(E2EHarness& harness, const QSize& screen = QSize(1920, 1080), XServer xServer = XServer::Beside);
    void stop();

    QString x11Display() const { return m_x11Display; }
    // The compositor's socket, as a full path.
    QString waylandSocket() const { return m_waylandSocket; }

    // The pointer, in the screen's coordinates. Each returns once the
    // compositor has handled it.
    void moveTo(const QPoint& point);
    void press(int button = 1);
    void release(int button = 1);
    void click(const QPoint& point, int button = 1);
    void drag(const QPoint& from, const QPoint& to, int steps = 10);

    // Gives the keyboard to an X window of a program (an id from the
    // harness's waitForWindow), as the compositor does when the user picks
    // the window; false when the compositor has no such window.
    bool focus(const QString& x11Window);
    // The compositor's window that shows that X window, as its tree gives
    // it (with "rect", "floating" and so on); empty when it has none.
    QJsonObject window(const QString& x11Window);
    // The windows of that process in the compositor's tree, X client or
    // not, in tree order.
    QList<QJsonObject> windowsOf(qint64 processId);
    // Keys through a virtual keyboard of the compositor's, for a program
    // that is a Wayland client itself (wtype's arguments); the keyboard
    // goes again with them.
    bool keys(const QStringList& arguments);
    // Runs compositor commands (as swaymsg takes them); true when every one
    // succeeded.
    bool command(const QString& commands);

    // The screen as the compositor shows it (area: part of it, in screen
    // coordinates; null: all of it). Null when it could not be read.
    QImage grab(const QRect& area = QRect());

private:
    // Runs one of the session's clients with its environment; its standard
    // output, or empty on failure.
    QString runClient(const QString& program, const QStringList& arguments, bool* ok = nullptr);
    bool startCompositor(const QSize& screen, XServer xServer);
    bool startPointer(const QSize& screen);
    // Sends the pointer a command and waits until the compositor has it.
    bool pointer(const QString& command);
    // The pointer's next line of answer; empty when none came in time.
    QByteArray pointerAnswer();
    QString compositorLog() const;
    // The compositor's tree of outputs, workspaces and windows.
    QJsonObject tree();

    // The compositor's runtime folder (its sockets), and the programs'.
    std::unique_ptr<QTemporaryDir> m_compositorFolder;
    QTemporaryDir m_programFolder;
    std::unique_ptr<QProcess> m_compositor;
    std::unique_ptr<QProcess> m_pointer;
    // Each leads a process group of its own (see E2EProcessGroup).
    pid_t m_compositorGroup = 0;
    pid_t m_pointerGroup = 0;
    QString m_x11Display;
    QString m_waylandSocket;
    QString m_ipcSocket;
};
