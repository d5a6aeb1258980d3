/*
 * Tests HTTPCredentialStorage against a credentials file in a fresh temporary folder. Each test
 * builds a storage on the fixture's path, then sets or removes default credentials for protection
 * spaces. It then checks lookups, the file's bytes and permission bits, and what lies beside the
 * file. Persistence is shown by building a second storage on the same path, which tells an entry
 * written out apart from one held only in memory.
 */
#include "platform/network/HTTPCredentialStorage.h"
#include "EnvironmentGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform;

namespace {

// Yields only the permission bits, such as 0600 out of a regular file's full st_mode. When stat
// fails it returns 0, so a missing file never equals an expected mode.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

// Each test gets its own QTemporaryDir, so the credentials file and its data/velumo folders start
// absent and only the storage creates them.
class CredentialStorage : public ::testing::Test {
protected:
    QString file() const { return m_dir.path() + "/data/velumo/credentials.json"; }
    // A missing or unreadable file gives empty bytes, so contains() checks read as nothing stored
    // rather than erroring.
    QByteArray fileBytes() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    // The server host is mixed case, and the first test looks it up in lower case; the proxy space
    // has the same port and realm but a different kind.
    const HTTPProtectionSpace m_server = HTTPProtectionSpace::server("Example.TEST", 443, "https", "Realm");
    const HTTPProtectionSpace m_proxy = HTTPProtectionSpace::proxy("example.test", 443, "Realm");
    // Alice has an empty domain and a password with a space; Bob carries a domain, which the round
    // trip through the file must keep.
    const HTTPCredential m_alice { "alice", "pa55 word", "" };
    const HTTPCredential m_bob { "bob", "hunter2", "CORP" };
};

} // namespace

TEST_F(CredentialStorage, SpacesMatchOnEveryPartButHostCase)
{
    HTTPCredentialStorage storage(file());
    storage.setDefaultCredential(m_alice, m_server, HTTPCredentialStorage::Persistence::ForSession);
    // Host and scheme both differ here only in case, and the lookup still finds Alice.
    EXPECT_EQ(storage.defaultCredential(HTTPProtectionSpace::server("example.test", 443, "HTTPS", "Realm")), m_alice);
    // Each space changes one part: kind, port, scheme, realm case, an added method, host. Realm
    // matching is therefore case-sensitive, and none of these may find Alice.
    const HTTPProtectionSpace others[] = {
        m_proxy,
        HTTPProtectionSpace::server("example.test", 80, "https", "Realm"),
        HTTPProtectionSpace::server("example.test", 443, "http", "Realm"),
        HTTPProtectionSpace::server("example.test", 443, "https", "realm"),
        HTTPProtectionSpace::server("example.test", 443, "https", "Realm", "Basic"),
        HTTPProtectionSpace::server("other.test", 443, "https", "Realm"),
    };
    for (const auto& space : others)
        EXPECT_FALSE(storage.defaultCredential(space)) << space.host().toStdString() << space.port();

    // One default per space: a later one replaces it.
    storage.setDefaultCredential(m_bob, m_server, HTTPCredentialStorage::Persistence::ForSession);
    EXPECT_EQ(storage.defaultCredential(m_server), m_bob);
    // Removal reports whether an entry was there: true the first time, false once it is gone.
    EXPECT_TRUE(storage.removeDefaultCredential(m_server));
    EXPECT_FALSE(storage.removeDefaultCredential(m_server));
    EXPECT_FALSE(storage.defaultCredential(m_server));
}

TEST_F(CredentialStorage, SessionCredentialsNeverReachTheFile)
{
    HTTPCredentialStorage storage(file());
    storage.setDefaultCredential(m_alice, m_server, HTTPCredentialStorage::Persistence::ForSession);
    storage.setDefaultCredential(m_bob, m_proxy, HTTPCredentialStorage::Persistence::Permanent);
    // The permanent proxy write has already made the file, so the absent session password is not
    // just an absent file.
    EXPECT_FALSE(fileBytes().contains("pa55 word"));
    EXPECT_TRUE(fileBytes().contains("hunter2"));

    // A permanent credential turned into a session one leaves the file.
    storage.setDefaultCredential(m_bob, m_proxy, HTTPCredentialStorage::Persistence::ForSession);
    EXPECT_FALSE(fileBytes().contains("hunter2"));
    // A fresh storage reading the file shows the proxy entry left the disk, not only this
    // instance's memory.
    EXPECT_FALSE(HTTPCredentialStorage(file()).defaultCredential(m_proxy));
}

TEST_F(CredentialStorage, PermanentCredentialsLiveInAFileOnlyTheUserReads)
{
    // Even with a permissive umask the file and folder are private from the start.
    const mode_t oldMask = ::umask(0);
    {
        // The block ends the storage's file work before the umask is restored; with umask 0, the
        // modes seen below are exactly those the storage set.
        HTTPCredentialStorage storage(file());
        EXPECT_TRUE(storage.setDefaultCredential(m_bob, m_proxy, HTTPCredentialStorage::Persistence::Permanent));
        EXPECT_TRUE(storage.setDefaultCredential(m_alice, m_server, HTTPCredentialStorage::Persistence::Permanent));
    }
    ::umask(oldMask);
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(file()).absolutePath()), 0700u);
    // Nothing else is left beside it (no temporary copies).
    EXPECT_EQ(QDir(QFileInfo(file()).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList { "credentials.json" });

    // A later process reads them back, domain and all.
    HTTPCredentialStorage later(file());
    EXPECT_EQ(later.defaultCredential(m_proxy), m_bob);
    EXPECT_EQ(later.defaultCredential(m_server), m_alice);
    // Removing through one instance rewrites the file: new instances miss the proxy entry but
    // still read the server one.
    EXPECT_TRUE(later.removeDefaultCredential(m_proxy));
    EXPECT_FALSE(HTTPCredentialStorage(file()).defaultCredential(m_proxy));
    EXPECT_EQ(HTTPCredentialStorage(file()).defaultCredential(m_server), m_alice);

    // A file someone made readable to others is closed again when read.
    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0644), 0);
    // Loading the 0644 file still yields the credential, and afterwards the mode is 0600 again.
    EXPECT_TRUE(HTTPCredentialStorage(file()).defaultCredential(m_server));
    EXPECT_EQ(modeOf(file()), 0600u);
}

TEST_F(CredentialStorage, DamagedOrUnwritableFilesFailSafely)
{
    QDir().mkpath(QFileInfo(file()).absolutePath());
    // The cases are an empty file, non-JSON text, a JSON object, and an array of a number, a
    // string and objects holding only a port or only a host. Each must read as no credential.
    const QByteArray damaged[] = { "", "not json", "{\"host\": 1}", "[1, \"x\", {\"port\": 80}, {\"host\": \"h\"}]" };
    for (const QByteArray& bytes : damaged) {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        EXPECT_FALSE(HTTPCredentialStorage(file()).defaultCredential(m_server)) << bytes.constData();
    }

    // A folder that cannot be made: the credential is kept for the session only.
    QFile blocker(m_dir.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    HTTPCredentialStorage storage(m_dir.path() + "/blocker/sub/credentials.json");
    EXPECT_FALSE(storage.setDefaultCredential(m_alice, m_server, HTTPCredentialStorage::Persistence::Permanent));
    EXPECT_EQ(storage.defaultCredential(m_server), m_alice);
}

TEST_F(CredentialStorage, TheSharedFileIsUnderTheUsersDataFolder)
{
    // The guard lives only for the lambda, so XDG_DATA_HOME names the temporary folder exactly
    // while defaultFilePath() runs.
    const QString path = [&] {
        EnvironmentGuard environment("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
        return HTTPCredentialStorage::defaultFilePath();
    }();
    EXPECT_TRUE(path.startsWith(m_dir.path() + "/")) << path.toStdString();
    EXPECT_TRUE(path.endsWith("/credentials.json"));
}
