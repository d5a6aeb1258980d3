#include "E2EHarness.h"

#include "AccessibleTree.h"
#include "E2ESessionBus.h"
#include "LeakReport.h"
#include "PointerWarp.h"
#include "WindowGeometry.h"
#include "WindowGrab.h"
#include "WindowSearch.h"
#include "E2EProcessGroup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <iostream>

#include <unistd.h>

E2EHarness::E2EHarness() = default;

E2EHarness::~E2EHarness()
{
    stopProgram();
    stopServer();
}

void E2EHarness::stopProgram()
{
    if (!m_program)
        return;
    if (m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished(5000);
    }
    // Its group may still hold what it started (the web engine's helpers).
    E2EProcessGroup::end(m_programGroup);
    m_programGroup = 0;
}

QString E2EHarness::binaryPath()
{
    const QString other = qEnvironmentVariable("VELUMO_E2E_BINARY");
    return other.isEmpty() ? QStringLiteral(VELUMO_BINARY) : other;
}
QString E2EHarness::buildDir() { return QStringLiteral(VELUMO_BUILD_DIR); }

bool E2EHarness::showsWebPages(const QString& binary)
{
    return binary == QStringLiteral(VELUMO_PROMO_PROBE) || binary == QStringLiteral(VELUMO_PAU_HOST_PROBE);
}

QString E2EHarness::testDataPath(const QString& relative)
{
    return QStringLiteral(VELUMO_TEST_DATA_DIR) + QLatin1Char('/') + relative;
}

bool E2EHarness::startServer()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (startServerOnce()) {
            // The program publishes its controls on the accessibility bus;
            // the session bus it finds that through is private to this
            // harness. A display server that gave up its display meanwhile
            // (to one still leaving it) makes the whole start again.
            m_bus = std::make_unique<E2ESessionBus>(m_busFolder.path());
            // A server started anew (the display went away) keeps the
            // screen's scale.
            if (m_bus->start(m_display, kDeadlineMs) && serverAnswers() && applyScreenDpi())
                return true;
        }
        stopServer();
        m_display.clear();
    }
    return false;
}

bool E2EHarness::useDisplay(const QString& display)
{
    stopServer();
    m_display = display;
    m_externalDisplay = true;
    m_bus = std::make_unique<E2ESessionBus>(m_busFolder.path());
    return m_bus->start(m_display, kDeadlineMs);
}

bool E2EHarness::serverAnswers()
{
    if (!m_xvfb || m_xvfb->state() != QProcess::Running || m_xvfb->waitForFinished(0))
        return false;
    int code = -1;
    run(QStringLiteral("xdpyinfo"), {}, kDeadlineMs, &code);
    return code == 0 && m_xvfb->state() == QProcess::Running && !m_xvfb->waitForFinished(0);
}

bool E2EHarness::setScreenDpi(int dpi)
{
    if (dpi <= 0)
        return false;
    m_screenDpi = dpi;
    return (!m_display.isEmpty() || startServer()) && applyScreenDpi();
}

bool E2EHarness::applyScreenDpi()
{
    if (m_screenDpi <= 0)
        return true;
    const QString file = m_work.filePath(QStringLiteral("screen-resources"));
    QFile resources(file);
    if (!resources.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        resources.write(QStringLiteral("Xft.dpi: %1\n").arg(m_screenDpi).toLatin1()) <= 0)
        return false;
    resources.close();
    int code = -1;
    run(QStringLiteral("xrdb"), {QStringLiteral("-merge"), file}, kDeadlineMs, &code);
    return code == 0;
}

bool E2EHarness::startWindowManager()
{
    if (m_display.isEmpty() && !startServer())
        return false;
    m_windowManager = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("HOME"), m_work.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    m_windowManager->setProcessEnvironment(env);
    m_windowManager->setStandardOutputFile(QProcess::nullDevice());
    m_windowManager->setStandardErrorFile(m_work.filePath(QStringLiteral("window-manager-stderr.txt")));
    m_windowManagerGroup = E2EProcessGroup::start(*m_windowManager, QStringLiteral("openbox"),
                                                  {QStringLiteral("--sm-disable")}, kDeadlineMs);
    if (m_windowManagerGroup == 0)
        return false;
    // Up once it names itself on the root window.
    return waitUntil([&] {
        return m_windowManager->state() == QProcess::Running &&
               !windowProperty(QString(), QStringLiteral("_NET_SUPPORTING_WM_CHECK")).isEmpty();
    });
}

QList<qint64> E2EHarness::windowProperty(const QString& windowId, const QString& property)
{
    QStringList args;
    if (windowId.isEmpty())
        args << QStringLiteral("-root");
    else
        args << QStringLiteral("-id") << windowId;
    args << QStringLiteral("-notype") << property;
    const QString out = run(QStringLiteral("xprop"), args);
    // "NAME = 1, 2, 3" or "NAME: window id # 0x..." or "NAME:  not found."
    QList<qint64> values;
    const qsizetype at = out.indexOf(QRegularExpression(QStringLiteral("[=#]")));
    if (at < 0)
        return values;
    for (const QString& part : out.mid(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = part.trimmed().toLongLong(&ok, 0);
        if (ok)
            values << value;
    }
    return values;
}

QRect E2EHarness::frameGeometry(const QString& windowId)
{
    const QRect client = windowGeometry(windowId);
    const QList<qint64> extents = windowProperty(windowId, QStringLiteral("_NET_FRAME_EXTENTS"));
    if (extents.size() != 4)
        return client;
    // Left, right, top, bottom.
    return client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
}

QRect E2EHarness::workArea()
{
    const QList<qint64> area = windowProperty(QString(), QStringLiteral("_NET_WORKAREA"));
    if (area.size() >= 4)
        return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
    return QRect(QPoint(0, 0), m_screenSize);
}

QString E2EHarness::activeWindow()
{
    const QList<qint64> active = windowProperty(QString(), QStringLiteral("_NET_ACTIVE_WINDOW"));
    return active.isEmpty() || active.first() == 0 ? QString() : QString::number(active.first());
}

void E2EHarness::stopServer()
{
    E2EProcessGroup::stop(m_windowManager.get(), m_windowManagerGroup);
    m_accessibleTree.reset();
    if (m_bus)
        m_bus->stop();
    m_bus.reset();
    E2EProcessGroup::stop(m_xvfb.get(), m_xvfbGroup);
    E2EProcessGroup::stop(m_hostServer.get(), m_hostServerGroup);
}

QString E2EHarness::startDisplayServer(std::unique_ptr<QProcess>& process, pid_t& group, const QString& program,
                                       const QStringList& settings, const QString& hostDisplay)
{
    // A display number drawn from a wide range, not the lowest free one:
    // tests that run side by side start and stop servers all the time, and
    // a server that takes the number another one is still leaving races it
    // for the sockets. A number in use makes the server fail at once, and
    // the caller tries another. The server writes the number to the pipe
    // once it is ready.
    static std::mt19937 draw(std::random_device{}() ^ unsigned(getpid()));
    const int displayNumber = std::uniform_int_distribution<int>(100, 999)(draw);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    if (!hostDisplay.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), hostDisplay);
        process->setProcessEnvironment(env);
    }
    const int writeFd = fds[1];
    const QStringList arguments = QStringList{QStringLiteral(":%1").arg(displayNumber), QStringLiteral("-displayfd"),
                                              QString::number(writeFd), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                              // The screen keeps its settings (its
                                              // scale) when the last client leaves.
                                              QStringLiteral("-noreset")} +
                                  settings;
    group = E2EProcessGroup::start(*process, program, arguments, kDeadlineMs);
    close(fds[1]);
    if (group == 0) {
        close(fds[0]);
        return {};
    }
    QByteArray number;
    char c;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kDeadlineMs && read(fds[0], &c, 1) == 1) {
        if (c == '\n')
            break;
        number.append(c);
    }
    close(fds[0]);
    return number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
}

bool E2EHarness::startServerOnce()
{
    const QString size = QStringLiteral("%1x%2").arg(m_screenSize.width()).arg(m_screenSize.height());
    if (m_monitorCount <= 1) {
        m_display = startDisplayServer(m_xvfb, m_xvfbGroup, QStringLiteral("Xvfb"),
                                       {QStringLiteral("-screen"), QStringLiteral("0"), size + QStringLiteral("x24")});
    } else {
        // Several monitors side by side, as one desktop: a server of one
        // screen each, joined (Xinerama), each placed right of the one
        // before, the first one primary. Xvfb cannot place its screens, so
        // a nested server does, on an Xvfb as wide as all of them; the
        // nested server also tells toolkits of each monitor (RandR).
        const QString host = startDisplayServer(
            m_hostServer, m_hostServerGroup, QStringLiteral("Xvfb"),
            {QStringLiteral("-screen"), QStringLiteral("0"),
             QStringLiteral("%1x%2x24").arg(m_screenSize.width() * m_monitorCount).arg(m_screenSize.height())});
        if (host.isEmpty())
            return false;
        QStringList settings = {QStringLiteral("+xinerama")};
        for (int monitor = 0; monitor < m_monitorCount; ++monitor)
            settings << QStringLiteral("-screen")
                     << size + QStringLiteral("+%1+0").arg(monitor * m_screenSize.width());
        m_display = startDisplayServer(m_xvfb, m_xvfbGroup, QStringLiteral("Xephyr"), settings, host);
        if (m_display.isEmpty() || !serverAnswers())
            return false;
        for (int monitor = 1; monitor < m_monitorCount; ++monitor) {
            int code = -1;
            run(QStringLiteral("xrandr"),
                {QStringLiteral("--setmonitor"), QStringLiteral("MONITOR-%1").arg(monitor),
                 QStringLiteral("%1/340x%2/270+%3+0")
                     .arg(m_screenSize.width())
                     .arg(m_screenSize.height())
                     .arg(monitor * m_screenSize.width()),
                 QStringLiteral("none")},
                kDeadlineMs, &code);
            if (code != 0)
                return false;
        }
        // The first monitor is the primary one, as toolkits tell it: its
        // output is marked so (a toolkit takes the first listed otherwise).
        const QRegularExpression connected(QStringLiteral("^(\\S+) connected"), QRegularExpression::MultilineOption);
        const QString output = connected.match(run(QStringLiteral("xrandr"), {})).captured(1);
        int code = -1;
        if (!output.isEmpty())
            run(QStringLiteral("xrandr"), {QStringLiteral("--output"), output, QStringLiteral("--primary")}, kDeadlineMs, &code);
        if (code != 0)
            return false;
    }
    if (m_display.isEmpty())
        return false;
    // The number comes before the server is fully up, and a server that
    // took a display another one is still leaving gives up right after: it
    // counts only once it answers a client.
    return serverAnswers();
}

bool E2EHarness::launch(const QStringList& arguments, const QString& binary)
{
    // A display server that has gone since (or was never started) is
    // started anew, with its buses.
    if (!m_externalDisplay &&
        (m_display.isEmpty() || !m_xvfb || m_xvfb->state() != QProcess::Running || m_xvfb->waitForFinished(0)) &&
        !startServer())
        return false;
    collectOutput();
    m_earlierStderr = m_stderr;
    stopProgram();
    m_program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    env.insert(QStringLiteral("HOME"), m_work.path());
    // Text of one size on every machine; on a scaled screen the ratio
    // comes from the screen's own setting, which this would override.
    if (m_screenDpi == 0)
        env.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
    else
        env.remove(QStringLiteral("QT_FONT_DPI"));
    // Its controls on the accessibility bus, found through the private
    // session bus, whether or not a screen reader asks for them.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus ? m_bus->address() : QString());
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // The web engine's sandbox cannot run as root under Xvfb; the program
    // never turns it off itself.
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.remove(QStringLiteral("VELUMO_SHARE_DIR"));
    if (showsWebPages(binary)) {
        // The web engine allocates so often that recording whole stacks
        // would slow it past every deadline; the programs of the tests that
        // show pages are not judged for leaks (the engine keeps memory
        // until the process ends).
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=1:intercept_tls_get_addr=0"));
        env.remove(QStringLiteral("LSAN_OPTIONS"));
    } else {
        // A memory error ends the program at once (a crash to the harness).
        // intercept_tls_get_addr=0: see VELUMO_SANITIZER_RUNTIME_OPTIONS in
        // the tests' build file; the program loads the same plug-ins.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"));
        // Leaks are judged here, from the report, so that the libraries'
        // leaks neither fail a run nor hide ours (see LeakReport): the
        // report leaves the exit code alone and names each frame's module.
        // Stacks come from the fast unwinder: it stops at code a graphics
        // driver generates (LeakReport knows such stacks), but whole stacks
        // on every allocation slow the program until the pointer's motion
        // events merge and a drag loses its corners.
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   QStringLiteral("suppressions=%1/sanitizer/lsan-e2e.supp:print_suppressions=0:"
                                  "exitcode=0:stack_trace_format='%2'")
                       .arg(QStringLiteral(VELUMO_TESTS_DIR), LeakReport::stackTraceFormat()));
    }
    for (const QString& name : m_extraEnvironment.keys())
        env.insert(name, m_extraEnvironment.value(name));
    for (const QString& name : m_unsetEnvironment)
        env.remove(name);
    m_program->setProcessEnvironment(env);
    m_program->setWorkingDirectory(m_work.path());
    // Into files, not pipes: the harness reads no pipe while it waits, and a
    // program whose full pipe blocks its writes would look hung.
    m_lastArguments = arguments;
    m_lastBinary = binary;
    m_stderrFile = m_work.filePath(QStringLiteral("program-stderr-%1.txt").arg(++m_launches));
    m_program->setStandardErrorFile(m_stderrFile);
    m_program->setStandardOutputFile(m_work.filePath(QStringLiteral("program-stdout.txt")), QIODevice::Append);
    m_programGroup = E2EProcessGroup::start(*m_program, binary, arguments, kDeadlineMs);
    return m_programGroup != 0;
}

QString E2EHarness::run(const QString& program, const QStringList& args, int timeoutMs, int* exitCode)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QStringList E2EHarness::visibleWindows(const QString& namePattern)
{
    return WindowSearch::visibleWindows(m_display, pid_t(m_program->processId()), namePattern);
}

QString E2EHarness::waitForWindow(const QString& namePattern, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    int relaunches = 0;
    for (;;) {
        while (timer.elapsed() < timeoutMs && isRunning()) {
            const QStringList ids = visibleWindows(namePattern);
            if (!ids.isEmpty())
                return ids.last();
            QThread::msleep(100);
        }
        // A display server can give its display up after it answered (to
        // another one still leaving that display): the program then never
        // connects. That says nothing of the program, so it gets a new
        // server and starts again, a few times at most.
        if (isRunning() || relaunches >= 3 || m_externalDisplay || !lastLaunchFoundNoDisplay())
            break;
        ++relaunches;
        // What that start printed (the toolkit's complaint, and whatever
        // its early exit left unfreed) is not the program's doing: it goes
        // to the log, not into what the test reads.
        collectOutput();
        std::cerr << "The display went away before the program reached it; starting again. What it printed:\n"
                  << m_stderr.mid(m_earlierStderr.size()).toStdString() << std::endl;
        m_stderr = m_earlierStderr;
        stopServer();
        m_display.clear();
        if (!launch(m_lastArguments, m_lastBinary))
            break;
        timer.restart();
    }
    if (!isRunning()) {
        collectOutput();
        std::cerr << "The program ended while a window matching \"" << namePattern.toStdString()
                  << "\" was awaited (exit " << describeExit().toStdString() << "); its standard error:\n"
                  << m_stderr.toStdString() << std::endl;
    } else if (timeoutMs >= kDeadlineMs) {
        // A window that never came within the full deadline: say what the
        // display shows and where the program stands, for whoever reads the log.
        collectOutput();
        std::cerr << "No window matching \"" << namePattern.toStdString() << "\"; the display shows:\n"
                  << run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}).toStdString()
                  << "\nThe program's standard error so far:\n" << m_stderr.toStdString()
                  << "\nThe program's threads:\n" << programThreads().toStdString() << std::endl;
    }
    return {};
}

QString E2EHarness::windowName(const QString& windowId)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), windowId}).trimmed();
}

void E2EHarness::focus(const QString& windowId)
{
    // --sync waits until the window has the focus. A window manager is asked
    // to activate the window (raise it and give it the focus), as a click on
    // it would; without one, the focus is set directly.
    const bool managed = m_windowManager && m_windowManager->state() == QProcess::Running;
    run(QStringLiteral("xdotool"),
        {managed ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
}

void E2EHarness::key(const QString& keys)
{
    // Input reaches the program in the order sent; steps that depend on its
    // effect wait for that effect, not for time.
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"), keys});
}

void E2EHarness::type(const QString& text)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

void E2EHarness::mouseMove(int x, int y, const QString& windowId)
{
    if (PointerWarp::moveTo(m_display, windowId, x, y))
        return;
    QStringList args{QStringLiteral("mousemove")};
    if (!windowId.isEmpty())
        args << QStringLiteral("--window") << windowId;
    args << QString::number(x) << QString::number(y);
    run(QStringLiteral("xdotool"), args);
}

void E2EHarness::mouseDown(int button)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("mousedown"), QString::number(button)});
}

void E2EHarness::mouseUp(int button)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QString::number(button)});
}

void E2EHarness::click(int button)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("click"), QString::number(button)});
}

void E2EHarness::drag(const QPoint& from, const QPoint& to, const QString& windowId, int button, int steps)
{
    mouseMove(from.x(), from.y(), windowId);
    mouseDown(button);
    for (int i = 1; i <= steps; ++i) {
        const int x = from.x() + (to.x() - from.x()) * i / steps;
        const int y = from.y() + (to.y() - from.y()) * i / steps;
        mouseMove(x, y, windowId);
    }
    mouseUp(button);
}

QRect E2EHarness::windowGeometry(const QString& windowId)
{
    // The absolute position, as xwininfo gives it: xdotool counts the
    // frame's offset twice for a window that a window manager has framed.
    return WindowGeometry::of(m_display, windowId);
}

AccessibleTree* E2EHarness::accessibleTree()
{
    if (!m_accessibleTree && m_bus && m_bus->isRunning())
        m_accessibleTree = std::make_unique<AccessibleTree>(m_bus->accessibilityAddress());
    return m_accessibleTree.get();
}

AccessibleControl E2EHarness::findControl(const QString& name, const QString& windowId, int timeoutMs)
{
    AccessibleControl control;
    QStringList shown;
    QElapsedTimer timer;
    timer.start();
    waitUntil(
        [&] {
            AccessibleTree* tree = accessibleTree();
            if (!tree || !isRunning())
                return true;
            const QRect window = windowId.isEmpty() ? QRect() : windowGeometry(windowId);
            if (!windowId.isEmpty() && window.isEmpty())
                return false;
            shown.clear();
            const QList<AccessibleControl> found = tree->find(processId(), name, logicalFromDevice(window),
                                                              int(std::max<qint64>(timeoutMs - timer.elapsed(), 1000)),
                                                              &shown);
            if (found.isEmpty())
                return false;
            control = found.constFirst();
            control.extents = deviceFromLogical(control.extents);
            return true;
        },
        timeoutMs);
    if (!control.found && timeoutMs >= kDeadlineMs) {
        // Say what did show, for whoever reads the log.
        shown.removeDuplicates();
        std::cerr << "No control named \"" << name.toStdString() << "\" showed"
                  << (windowId.isEmpty() ? std::string() : " in window " + windowId.toStdString())
                  << (isRunning() ? std::string() : " (the program is not running)") << "; the names shown:\n  "
                  << shown.join(QStringLiteral(" | ")).toStdString() << std::endl;
    }
    return control;
}

QList<AccessibleControl> E2EHarness::shownControls(const QString& windowId, int timeoutMs)
{
    AccessibleTree* tree = accessibleTree();
    if (!tree || !isRunning())
        return {};
    const QRect window = windowId.isEmpty() ? QRect() : windowGeometry(windowId);
    if (!windowId.isEmpty() && window.isEmpty())
        return {};
    QList<AccessibleControl> shown = tree->find(processId(), QString(), logicalFromDevice(window), timeoutMs);
    for (AccessibleControl& control : shown)
        control.extents = deviceFromLogical(control.extents);
    return shown;
}

double E2EHarness::screenRatio() const
{
    return m_screenDpi > 0 ? m_screenDpi / 96.0 : 1.0;
}

QRect E2EHarness::logicalFromDevice(const QRect& rect) const
{
    const double r = screenRatio();
    if (rect.isNull() || r == 1.0)
        return rect;
    return QRectF(rect.x() / r, rect.y() / r, rect.width() / r, rect.height() / r).toRect();
}

QRect E2EHarness::deviceFromLogical(const QRect& rect) const
{
    const double r = screenRatio();
    if (rect.isNull() || r == 1.0)
        return rect;
    return QRectF(rect.x() * r, rect.y() * r, rect.width() * r, rect.height() * r).toRect();
}

AccessibleControl E2EHarness::focusedControl(const QString& windowId, int timeoutMs)
{
    AccessibleTree* tree = accessibleTree();
    if (!tree || !isRunning())
        return {};
    AccessibleTree::Query query;
    query.window = windowId.isEmpty() ? QRect() : windowGeometry(windowId);
    query.requiredStates = quint64(1) << AccessibleControl::kFocused;
    query.unnamedToo = true;
    if (!windowId.isEmpty() && query.window.isEmpty())
        return {};
    // The walk goes level by level: the last focused object is the innermost.
    const QList<AccessibleControl> focused = tree->find(processId(), query, timeoutMs);
    return focused.isEmpty() ? AccessibleControl() : focused.constLast();
}

QList<AccessibleControl> E2EHarness::everyObject(int timeoutMs)
{
    AccessibleTree* tree = accessibleTree();
    if (!tree || !isRunning())
        return {};
    AccessibleTree::Query query;
    query.hiddenToo = true;
    query.unnamedToo = true;
    return tree->find(processId(), query, timeoutMs);
}

QRect E2EHarness::controlExtents(const QString& name, const QString& windowId, int timeoutMs)
{
    const AccessibleControl control = findControl(name, windowId, timeoutMs);
    return control.found ? control.extents : QRect();
}

bool E2EHarness::clickControl(const QString& name, const QString& windowId, int button)
{
    const AccessibleControl control = findControl(name, windowId);
    if (!control.found)
        return false;
    mouseMove(control.centre().x(), control.centre().y());
    click(button);
    return true;
}

bool E2EHarness::chooseControl(const QString& name, const QString& windowId)
{
    return clickControl(name, windowId) && waitUntil([&] { return findControl(name, windowId).isChecked(); });
}

QImage E2EHarness::screenshot(const QString& windowId)
{
    QImage grabbed = WindowGrab::grab(m_display, windowId);
    if (!grabbed.isNull())
        return grabbed;
    const QString file = m_work.filePath(QStringLiteral("screenshot.png"));
    run(QStringLiteral("import"), {QStringLiteral("-window"), windowId.isEmpty() ? QStringLiteral("root") : windowId, file});
    return QImage(file);
}

QRgb E2EHarness::screenPixel(const QString& windowId, QPoint at)
{
    const QImage pixel = WindowGrab::grab(m_display, windowId, QRect(at, QSize(1, 1)));
    if (!pixel.isNull())
        return pixel.pixel(0, 0);
    const QImage shot = screenshot(windowId);
    return shot.rect().contains(at) ? shot.pixel(at) : 0;
}

void E2EHarness::collectOutput()
{
    QFile file(m_stderrFile);
    if (!m_stderrFile.isEmpty() && file.open(QIODevice::ReadOnly))
        m_stderr = m_earlierStderr + QString::fromLocal8Bit(file.readAll());
}

bool E2EHarness::lastLaunchFoundNoDisplay() const
{
    QFile file(m_stderrFile);
    return !m_stderrFile.isEmpty() && file.open(QIODevice::ReadOnly) &&
           file.readAll().contains("could not connect to display");
}

QString E2EHarness::describeExit() const
{
    if (!m_program)
        return QStringLiteral("never started");
    if (m_program->exitStatus() == QProcess::CrashExit)
        return QStringLiteral("crashed");
    return QStringLiteral("code %1").arg(m_program->exitCode());
}

QString E2EHarness::programThreads()
{
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(processId()), QStringLiteral("-batch"),
                                      QStringLiteral("-ex"), QStringLiteral("thread apply all bt 25")});
    if (!gdb.waitForFinished(60000))
        gdb.kill();
    gdb.waitForFinished(5000);
    return QString::fromLocal8Bit(gdb.readAll());
}

qint64 E2EHarness::processId() const
{
    return isRunning() ? m_program->processId() : 0;
}

qint64 E2EHarness::peakMemoryKiB() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(processId()));
    if (processId() <= 0 || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool E2EHarness::isRunning() const
{
    // The harness runs no event loop, so QProcess hears of the program's end
    // only when asked: a zero wait makes it look.
    return m_program && m_program->state() != QProcess::NotRunning && !m_program->waitForFinished(0);
}

int E2EHarness::waitForExit(int timeoutMs)
{
    if (!m_program)
        return -1;
    const bool finished = m_program->waitForFinished(timeoutMs);
    collectOutput();
    if (!finished) {
        m_program->kill();
        m_program->waitForFinished(5000);
        collectOutput();
        return -1;
    }
    if (m_program->exitStatus() != QProcess::NormalExit)
        return -1;
    return m_program->exitCode();
}

bool E2EHarness::stderrHasSanitizerReport()
{
    collectOutput();
    return m_stderr.contains(QLatin1String("ERROR: AddressSanitizer")) ||
           m_stderr.contains(QLatin1String("runtime error:")) || !LeakReport(m_stderr).leaksOfOurCode().isEmpty();
}

QString E2EHarness::settingsFile() const
{
    return m_config.path() + QStringLiteral("/Velumo/Velumo.ini");
}

void E2EHarness::setSetting(const QString& key, const QVariant& value)
{
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(key, value);
}

bool E2EHarness::waitUntil(const std::function<bool()>& condition, int timeoutMs, int pollMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition())
            return true;
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(std::max(1, pollMs));
    }
}

bool E2EHarness::waitUntilSteady(const std::function<bool()>& condition, int holdMs, int timeoutMs)
{
    QElapsedTimer held;
    return waitUntil(
        [&] {
            if (!condition()) {
                held.invalidate();
                return false;
            }
            if (!held.isValid())
                held.start();
            return held.elapsed() >= holdMs;
        },
        timeoutMs);
}

bool E2EHarness::waitForFile(const QString& path, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Files are written beside and renamed into place: once there
        // with content, they are whole.
        if (QFileInfo(path).size() > 0)
            return true;
        QThread::msleep(100);
    }
    return false;
}

bool E2EHarness::waitForNoWindow(const QString& pattern, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (!m_program)
            return true;
        // A display that did not answer this once says nothing of the windows.
        bool reached = false;
        const QStringList shown =
            WindowSearch::visibleWindows(m_display, pid_t(m_program->processId()), pattern, &reached);
        if (reached && shown.isEmpty())
            return true;
        QThread::msleep(100);
    }
    return false;
}

QString E2EHarness::describeWindows()
{
    if (!isRunning())
        return QStringLiteral("The program is not running.\n");
    QString text;
    // Short lookups: a program that hangs must not hold the report up.
    constexpr int kLookUpMs = 10000;
    const AccessibleControl focused = focusedControl(QString(), kLookUpMs);
    text += QStringLiteral("The keyboard is with: %1\n")
                .arg(focused.found ? QStringLiteral("[%1] \"%2\"").arg(focused.role, focused.name)
                                   : QStringLiteral("nothing of the program"));
    // A menu or a tool tip has no window of its own in the tree: the walk
    // for it finds the window under it, which is told once.
    QHash<QString, QString> toldFor;
    for (const QString& window : visibleWindows()) {
        QStringList controls;
        for (const AccessibleControl& control : shownControls(window, kLookUpMs))
            controls << QStringLiteral("[%1] %2").arg(control.role, control.name);
        const QString shown = controls.join(QStringLiteral(" | "));
        text += QStringLiteral("Window %1 \"%2\": ").arg(window, windowName(window));
        if (toldFor.contains(shown))
            text += QStringLiteral("as window %1 (a menu or a tool tip has nothing of its own in the tree)\n")
                        .arg(toldFor.value(shown));
        else
            text += shown + QLatin1Char('\n');
        toldFor.insert(shown, window);
    }
    return text;
}

bool E2EHarness::typeIntoSavePanel(const QString& documentWindow, const QString& path)
{
    // A busy machine may show the window before it takes keys: the shortcut
    // is sent again (a few times at most) until the panel shows.
    QString panel;
    for (int attempt = 0; attempt < 3 && panel.isEmpty() && isRunning(); ++attempt) {
        focus(documentWindow);
        key(QStringLiteral("ctrl+shift+s"));
        panel = waitForWindow(QStringLiteral("^Save$"), 10000);
    }
    if (panel.isEmpty()) {
        std::cerr << "No save panel came for Ctrl+Shift+S on window " << documentWindow.toStdString() << ".\n"
                  << describeWindows().toStdString() << std::flush;
        return false;
    }
    focus(panel);
    key(QStringLiteral("ctrl+a"));
    type(path);
    key(QStringLiteral("Return"));
    return true;
}

QString E2EHarness::saveAs(const QString& documentWindow, const QString& base, const QString& extension)
{
    if (!typeIntoSavePanel(documentWindow, base))
        return {};
    const QString written = base + QLatin1Char('.') + extension;
    const bool saved = waitForFile(written);
    if (!saved)
        std::cerr << "Save As wrote no " << written.toStdString() << ".\n" << describeWindows().toStdString() << std::flush;
    focus(documentWindow);
    return saved ? written : QString();
}

QString E2EHarness::identify(const QString& path)
{
    int code = -1;
    const QString out = run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h\\n"), path},
                            kDeadlineMs, &code);
    return code == 0 ? out.split(QLatin1Char('\n')).first().trimmed() : QString();
}

QImage E2EHarness::decodeIndependently(const QString& path)
{
    const QStringList size = identify(path).split(QLatin1Char(' '));
    if (size.size() != 3)
        return {};
    const int width = size[1].toInt();
    const int height = size[2].toInt();
    const QString raw = path + QStringLiteral(".rgba");
    int code = -1;
    run(QStringLiteral("convert"), {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:") + raw},
        kDeadlineMs, &code);
    QFile file(raw);
    if (code != 0 || width <= 0 || height <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        memcpy(image.scanLine(y), bytes.constData() + qsizetype(y) * width * 4, size_t(width) * 4);
    return image;
}

QImage E2EHarness::negatedIndependently(const QString& path)
{
    const QString negated = m_work.filePath(QStringLiteral("negated-") + QFileInfo(path).fileName());
    int code = -1;
    run(QStringLiteral("convert"),
        {path, QStringLiteral("-channel"), QStringLiteral("RGB"), QStringLiteral("-negate"), negated}, kDeadlineMs,
        &code);
    return code == 0 ? decodeIndependently(negated) : QImage();
}

QString E2EHarness::writeTestPicture(const QString& name, const QSize& size)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(QColor(20, 120, 220));
    picture.setPixelColor(0, 0, Qt::red);
    const QString path = m_work.filePath(name);
    picture.save(path, "PNG");
    return path;
}

QString E2EHarness::newPicture(const QString& window)
{
    const QStringList before = visibleWindows();
    focus(window);
    key(QStringLiteral("ctrl+n"));
    const QString sheet = waitForWindow(QStringLiteral("^Picture Size$"));
    if (sheet.isEmpty())
        return {};
    focus(sheet);
    key(QStringLiteral("Return"));
    if (!waitForNoWindow(QStringLiteral("^Picture Size$")))
        return {};
    QString added;
    waitUntil([&] {
        for (const QString& shown : visibleWindows())
            if (!before.contains(shown) && shown != sheet)
                added = shown;
        return !added.isEmpty();
    });
    return added;
}

void E2EHarness::quitCleanly(const QString& window)
{
    focus(window);
    key(QStringLiteral("ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_FALSE(stderrHasSanitizerReport()) << standardError().toStdString();
}
