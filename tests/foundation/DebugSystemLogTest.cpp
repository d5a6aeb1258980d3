/*
 * Tests where Debug's lines go when no output function is configured. The fixture points
 * DebugSystemLog at a socket path inside a temporary folder. When nothing listens on that path,
 * lines fall back to standard error. When the fixture binds a datagram socket there, the lines
 * arrive at it as syslog messages. SetUp and TearDown save and restore the path and reset Debug,
 * so each test leaves the process's logging as it found it.
 */
#include "Debug.h"
#include "DebugSystemLog.h"
#include "StderrCapture.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// Lines with no output function configured: they go to the system log, or
// to standard error where there is none.
class DebugSystemLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Debug::resetForTesting();
        // The socket path is process-wide state that the tests change, so it is kept here for
        // TearDown to put back.
        m_savedPath = DebugSystemLog::socketPath();
        ASSERT_TRUE(m_folder.isValid());
    }
    void TearDown() override
    {
        if (m_daemon >= 0)
            ::close(m_daemon);
        DebugSystemLog::setSocketPath(m_savedPath);
        Debug::resetForTesting();
    }

    // A logging daemon's socket in the test's folder; its path.
    QString listen()
    {
        const QByteArray path = QDir(m_folder.path()).filePath(QStringLiteral("log")).toLocal8Bit();
        m_daemon = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // address{} zeroes sun_path, so the copied path stays terminated as long as it is shorter
        // than sun_path.
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (m_daemon < 0 || ::bind(m_daemon, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return QString();
        return QString::fromLocal8Bit(path);
    }
    // The next datagram the daemon got, or nothing within a generous time.
    QByteArray received()
    {
        pollfd waiting{m_daemon, POLLIN, 0};
        // With one descriptor, poll returns 1 when a datagram waits; a timeout after 30000 ms
        // gives 0 and a failure gives -1, and both yield an empty array.
        if (::poll(&waiting, 1, 30000) != 1)
            return QByteArray();
        char buffer[4096];
        // Each recv takes one whole datagram; anything past 4096 bytes is dropped.
        const ssize_t size = ::recv(m_daemon, buffer, sizeof buffer, 0);
        return size > 0 ? QByteArray(buffer, int(size)) : QByteArray();
    }

    QTemporaryDir m_folder;
    QString m_savedPath;
    int m_daemon = -1;
};

TEST_F(DebugSystemLogTest, WithoutASystemLogLinesGoToStandardError)
{
    DebugSystemLog::setSocketPath(QDir(m_folder.path()).filePath(QStringLiteral("no-daemon-here")));
    StderrCapture err;
    Debug::e("disk is full", {"/src/Saver.cpp", "save()", 88});
    Debug::w("low on space", {"/src/Saver.cpp", "save()", 90});
    // A verbose line falls below the default threshold and is written nowhere.
    Debug::v("not shown at the default threshold", {"/src/Saver.cpp", "save()", 91});
    const QString text = err.text();
    EXPECT_TRUE(text.contains(QStringLiteral("VTRMSG <=> {Saver.cpp save() 88}:ERR disk is full\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("VTRMSG <=> {Saver.cpp save() 90}:WRN low on space\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("not shown"))) << text.toStdString();
}

TEST_F(DebugSystemLogTest, WithASystemLogLinesGoThereWithTheirPriority)
{
    const QString path = listen();
    ASSERT_FALSE(path.isEmpty());
    DebugSystemLog::setSocketPath(path);
    StderrCapture err;
    Debug::w("low on space", {"/src/Saver.cpp", "save()", 90});
    Debug::errorMessage("*** Error Got ***", {"", "", 0});

    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    const QByteArray warning = received();
    // A warning is sent with LOG_ERR, not LOG_WARNING; the datagram opens with "<", facility ORed
    // with priority, then ">".
    EXPECT_TRUE(warning.startsWith("<" + QByteArray::number(LOG_USER | LOG_ERR) + ">")) << warning.constData();
    EXPECT_TRUE(warning.contains("[" + pid + "]: [VTRMSG] {Saver.cpp save() 90}:WRN low on space")) << warning.constData();
    const QByteArray error = received();
    EXPECT_TRUE(error.startsWith("<" + QByteArray::number(LOG_USER | LOG_CRIT) + ">")) << error.constData();
    // With an empty location, errorMessage's line carries no braces and ends with the message text
    // itself.
    EXPECT_TRUE(error.endsWith("[" + pid + "]: [VTRMSG] *** Error Got ***")) << error.constData();
    // Once the daemon takes the lines, none of them also reach standard error.
    EXPECT_FALSE(err.text().contains(QStringLiteral("VTRMSG"))) << err.text().toStdString();
}

} // namespace
