/*
 * Starts a headless sway compositor in a fresh runtime folder, then a pointer probe that joins it,
 * and points the harness at the session's sockets. start runs startCompositor before startPointer,
 * because the probe needs the Wayland socket the compositor reports. Any failed step ends in stop,
 * which ends the pointer before the compositor and then drops the folder and the addresses.
 * Pointer input goes to the probe one line at a time and waits for its answer. Tree queries,
 * commands, keys and grabs each run a short client (swaymsg, wtype, grim) with the session's
 * sockets in its environment.
 */
#include "WaylandSession.h"

#include "E2EHarness.h"
#include "E2EProcessGroup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <iostream>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// The compositor will not run as root (it could take root back after giving
// it up); a test run as root starts it as this user instead. The programs
// under test stay the test's own.
struct CompositorUser {
    uid_t uid = 0;
    gid_t gid = 0;
    // Set only when the test runs as root and the system has a "nobody" entry; otherwise uid and
    // gid stay 0 and go unused.
    bool switches = false;
};

CompositorUser compositorUser()
{
    CompositorUser user;
    if (geteuid() != 0)
        return user;
    // With no "nobody" entry, switches stays false and the compositor keeps the test's user.
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        return user;
    user.uid = nobody->pw_uid;
    user.gid = nobody->pw_gid;
    user.switches = true;
    return user;
}

QString ownUserName()
{
    const passwd* self = getpwuid(geteuid());
    // Falls back to "root" when the effective uid has no passwd entry; the name goes into the
    // xhost rule.
    return self ? QString::fromLocal8Bit(self->pw_name) : QStringLiteral("root");
}

// The session as a user's desktop sets it up: one screen, XWayland started
// when a first X client comes. Once XWayland lets the test's user in (the
// compositor may run as another), the session's addresses are written where
// the test reads them.
QByteArray configuration(const QSize& screen, const QString& folder, WaylandSession::XServer xServer)
{
    // The addresses go to "session.part" first and are then moved to "session", so the waiting
    // test never reads a half-written file.
    const QString ready = folder + QStringLiteral("/session");
    // A 1920 x 1080 screen, for example, gives "output * resolution 1920x1080 position 0 0".
    const QString output = QStringLiteral("output * resolution %1x%2 position 0 0\n").arg(screen.width()).arg(screen.height());
    if (xServer == WaylandSession::XServer::None)
        return (output + QStringLiteral("xwayland disable\n"
                                        "exec printenv WAYLAND_DISPLAY > %1.part && mv %1.part %1\n")
                             .arg(ready))
            .toUtf8();
    // printenv prints one line per variable, WAYLAND_DISPLAY first and DISPLAY second. Because of
    // the && chain, the file only appears once xhost has succeeded.
    return (output + QStringLiteral("xwayland enable\n"
                                    "exec xhost +si:localuser:%1 && printenv WAYLAND_DISPLAY DISPLAY > %2.part && mv %2.part %2\n")
                         .arg(ownUserName(), ready))
        .toUtf8();
}

// The windows in the tree whose field has the value, in tree order.
void findWindows(const QJsonObject& node, const QString& field, qint64 value, QList<QJsonObject>& found)
{
    // A node without the field, or with a value that is not an integer, reads as -1.
    if (node.value(field).toInteger(-1) == value)
        found << node;
    // Tiled and floating children are both searched, depth first, so a parent always comes before
    // its children.
    for (const QString& children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")}) {
        for (const QJsonValue& child : node.value(children).toArray())
            findWindows(child.toObject(), field, value, found);
    }
}

} // namespace

WaylandSession::WaylandSession() = default;

WaylandSession::~WaylandSession()
{
    stop();
}

QStringList WaylandSession::missingPrograms()
{
    QStringList missing;
    for (const char* program : {"sway", "swaymsg", "grim", "Xwayland", "xhost"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            missing << QString::fromLatin1(program);
    }
    // An empty probe path means the probe was not built.
    if (QStringLiteral(VELUMO_WAYLAND_POINTER_PROBE).isEmpty())
        missing << QStringLiteral("the pointer probe (built with the Wayland client library)");
    return missing;
}

bool WaylandSession::start(E2EHarness& harness, const QSize& screen, XServer xServer)
{
    // The program folder is made with the object and is checked first. The compositor must be up
    // before the pointer, because the probe connects to m_waylandSocket.
    if (!m_programFolder.isValid() || !startCompositor(screen, xServer) || !startPointer(screen)) {
        std::cerr << "The Wayland session did not come up; the compositor said:\n"
                  << compositorLog().toStdString() << std::endl;
        stop();
        return false;
    }
    // The programs find the compositor as on a Wayland desktop, with no
    // platform named for them.
    harness.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
    harness.setEnvironment(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    harness.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), m_programFolder.path());
    harness.unsetEnvironment(QStringLiteral("QT_QPA_PLATFORM"));
    if (m_x11Display.isEmpty())
        harness.unsetEnvironment(QStringLiteral("DISPLAY"));
    // m_x11Display is empty for XServer::None, and DISPLAY was unset just above.
    return harness.useDisplay(m_x11Display);
}

bool WaylandSession::startCompositor(const QSize& screen, XServer xServer)
{
    const CompositorUser user = compositorUser();
    // Each start gets a new folder; stop drops it.
    m_compositorFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velumo-wayland-XXXXXX"));
    const QString folder = m_compositorFolder->path();
    if (!m_compositorFolder->isValid())
        return false;
    QFile config(folder + QStringLiteral("/config"));
    if (!config.open(QIODevice::WriteOnly) || config.write(configuration(screen, folder, xServer)) < 0)
        return false;
    config.close();
    // The compositor's runtime folder is its own, as a desktop's is.
    if (user.switches && chown(QFile::encodeName(folder).constData(), user.uid, user.gid) != 0)
        return false;

    m_compositor = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    // Drawn by the processor: there is no graphics card to ask.
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    // Removed so that nothing from the test's own session points the compositor at another display
    // or another sway's IPC socket.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    m_compositor->setProcessEnvironment(env);
    // Only standard error is kept. It lives in the program folder, which outlives the compositor's
    // folder, so compositorLog can still read it after a failed start.
    m_compositor->setStandardOutputFile(QProcess::nullDevice());
    m_compositor->setStandardErrorFile(m_programFolder.filePath(QStringLiteral("compositor-stderr.txt")));
    // The lambda drops the supplementary groups, then the gid, then the uid. This order matters:
    // once the uid has changed, the process may no longer change its groups. Exit code 126 marks a
    // switch that failed.
    m_compositorGroup = E2EProcessGroup::start(
        *m_compositor, QStringLiteral("sway"), {QStringLiteral("--config"), folder + QStringLiteral("/config")},
        E2EHarness::kDeadlineMs, [user] {
            if (user.switches && (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0))
                _exit(126);
        });
    // A group of 0 means the compositor did not start.
    if (m_compositorGroup == 0)
        return false;

    // Up once XWayland has let the test in and the addresses are written.
    QString written;
    // The wait also ends, reporting success, once the compositor has exited. In that case nothing
    // may have been written, and the line count check below catches it.
    const bool up = E2EHarness::waitUntil([&] {
        if (m_compositor->state() != QProcess::Running || m_compositor->waitForFinished(0))
            return true;
        QFile session(folder + QStringLiteral("/session"));
        if (session.open(QIODevice::ReadOnly))
            written = QString::fromLocal8Bit(session.readAll());
        return !written.isEmpty();
    });
    // With XWayland, a file such as "wayland-1\n:0\n" gives two lines; without it, one.
    const QStringList lines = written.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!up || lines.size() != (xServer == XServer::None ? 1 : 2))
        return false;
    // WAYLAND_DISPLAY is a name inside the compositor's runtime folder. Made absolute, it still
    // resolves for clients whose XDG_RUNTIME_DIR is the program folder.
    m_waylandSocket = QDir(folder).absoluteFilePath(lines[0]);
    // value(1) gives an empty string when there is only one line.
    m_x11Display = lines.value(1);
    // Sockets are not regular files, so QDir::System is needed to list them. The first match is
    // taken.
    const QStringList sockets = QDir(folder).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
    if (sockets.isEmpty())
        return false;
    m_ipcSocket = QDir(folder).absoluteFilePath(sockets.constFirst());
    return true;
}

bool WaylandSession::startPointer(const QSize& screen)
{
    m_pointer = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
    // The program folder is enough here, because the socket path above is absolute.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_programFolder.path());
    m_pointer->setProcessEnvironment(env);
    m_pointer->setStandardErrorFile(m_programFolder.filePath(QStringLiteral("pointer-stderr.txt")));
    m_pointerGroup = E2EProcessGroup::start(*m_pointer, QStringLiteral(VELUMO_WAYLAND_POINTER_PROBE),
                                            {QString::number(screen.width()), QString::number(screen.height())},
                                            E2EHarness::kDeadlineMs);
    // The probe's first line is "ready" once it has joined the seat.
    return m_pointerGroup != 0 && pointerAnswer() == "ready";
}

QByteArray WaylandSession::pointerAnswer()
{
    QElapsedTimer timer;
    timer.start();
    // The loop ends on a whole line, at the deadline, or when the probe exits. Each wait gets the
    // time that is left, but at least 1 ms, so a spent deadline never passes 0.
    while (!m_pointer->canReadLine() && timer.elapsed() < E2EHarness::kDeadlineMs &&
           m_pointer->state() == QProcess::Running)
        m_pointer->waitForReadyRead(int(std::max<qint64>(E2EHarness::kDeadlineMs - timer.elapsed(), 1)));
    // A partial line without its newline counts as no answer.
    return m_pointer->canReadLine() ? m_pointer->readLine().trimmed() : QByteArray();
}

bool WaylandSession::pointer(const QString& command)
{
    if (!m_pointer || m_pointer->state() != QProcess::Running)
        return false;
    // One command per line, in Latin-1.
    m_pointer->write(command.toLatin1() + '\n');
    m_pointer->waitForBytesWritten(E2EHarness::kDeadlineMs);
    // "ok" is the probe's answer once the compositor has handled the command.
    return pointerAnswer() == "ok";
}

void WaylandSession::stop()
{
    // The pointer lets go of the seat as it ends.
    E2EProcessGroup::stop(m_pointer.get(), m_pointerGroup);
    m_pointer.reset();
    // XWayland goes with the compositor's group.
    E2EProcessGroup::stop(m_compositor.get(), m_compositorGroup);
    m_compositor.reset();
    // Dropping the folder removes its config and sockets.
    m_compositorFolder.reset();
    m_x11Display.clear();
    m_waylandSocket.clear();
    m_ipcSocket.clear();
}

QString WaylandSession::compositorLog() const
{
    QFile log(m_programFolder.filePath(QStringLiteral("compositor-stderr.txt")));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

QString WaylandSession::runClient(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_programFolder.path());
    env.insert(QStringLiteral("SWAYSOCK"), m_ipcSocket);
    client.setProcessEnvironment(env);
    client.start(program, arguments);
    // On timeout the client is killed and given up to 5 s to end, and ok stays false.
    const bool finished = client.waitForFinished(E2EHarness::kDeadlineMs);
    if (!finished) {
        client.kill();
        client.waitForFinished(5000);
    }
    if (ok)
        *ok = finished && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    // Output is read even on failure; callers decide by ok.
    return QString::fromUtf8(client.readAllStandardOutput());
}

bool WaylandSession::command(const QString& commands)
{
    bool ok = false;
    // "--" keeps commands that begin with a dash from being read as swaymsg options.
    runClient(QStringLiteral("swaymsg"), {QStringLiteral("--"), commands}, &ok);
    return ok;
}

void WaylandSession::moveTo(const QPoint& point)
{
    // The results of the pointer commands are ignored here and in press and release.
    pointer(QStringLiteral("move %1 %2").arg(point.x()).arg(point.y()));
}

void WaylandSession::press(int button)
{
    pointer(QStringLiteral("press %1").arg(button));
}

void WaylandSession::release(int button)
{
    pointer(QStringLiteral("release %1").arg(button));
}

void WaylandSession::click(const QPoint& point, int button)
{
    moveTo(point);
    press(button);
    release(button);
}

void WaylandSession::drag(const QPoint& from, const QPoint& to, int steps)
{
    moveTo(from);
    press();
    for (int i = 1; i <= steps; ++i)
        moveTo(from + (to - from) * i / steps);
    release();
}

bool WaylandSession::focus(const QString& x11Window)
{
    // The [id=N] criterion matches the X11 window id.
    return command(QStringLiteral("[id=%1] focus").arg(x11Window));
}

QJsonObject WaylandSession::window(const QString& x11Window)
{
    QList<QJsonObject> found;
    // A string that is not a number gives 0. Only the first match is returned, or an empty object
    // when there is none.
    findWindows(tree(), QStringLiteral("window"), x11Window.toLongLong(), found);
    return found.value(0);
}

QList<QJsonObject> WaylandSession::windowsOf(qint64 processId)
{
    QList<QJsonObject> found;
    // A non-positive id is skipped because -1 would match every node without a pid.
    if (processId > 0)
        findWindows(tree(), QStringLiteral("pid"), processId, found);
    return found;
}

QJsonObject WaylandSession::tree()
{
    bool ok = false;
    const QString tree = runClient(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")}, &ok);
    // On failure or bad JSON the tree is empty, so every lookup finds nothing.
    return ok ? QJsonDocument::fromJson(tree.toUtf8()).object() : QJsonObject();
}

bool WaylandSession::keys(const QStringList& arguments)
{
    bool ok = false;
    runClient(QStringLiteral("wtype"), arguments, &ok);
    return ok;
}

QImage WaylandSession::grab(const QRect& area)
{
    const QString file = m_programFolder.filePath(QStringLiteral("grab.png"));
    // Removed first so that a file from an earlier grab is never read as this one.
    QFile::remove(file);
    QStringList arguments;
    // QRect(10,20,300,200), for example, becomes "-g 10,20 300x200".
    if (!area.isNull())
        arguments << QStringLiteral("-g")
                  << QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    arguments << file;
    bool ok = false;
    runClient(QStringLiteral("grim"), arguments, &ok);
    // Converted to RGB32, which drops any alpha.
    return ok ? QImage(file).convertToFormat(QImage::Format_RGB32) : QImage();
}
