/*
 * Starts local nginx, squid and dante servers for network tests, each in its own folder under one
 * root and on loopback ports that freePort hands out once. Each start method writes the server's
 * configuration and files, then calls startProcess. startProcess launches the program as a
 * process-group leader, registers it with the watchdog and waits until all its ports accept. The
 * result is cached, so only the first call per server does the work. stopAll ends every server and
 * clears the cache, and a test environment calls it through s_instance once all tests have run.
 */
#include "LocalServers.h"

#include "ChildProcess.h"
#include "PortClaims.h"
#include "ServerWatchdog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <tuple>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns false only when the file cannot be opened; permissions are changed only when some are
// given.
bool writeFile(const QString& path, const QByteArray& content, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(content);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
    return true;
}

} // namespace

bool LocalServers::hasIPv6Loopback()
{
    // Binding to ::1 with port 0 succeeds only where the IPv6 loopback exists, and the TLS server
    // then also listens there.
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

namespace {

// The connect succeeds only once a server listens on the loopback port.
bool portAccepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

QString findProgram(const QString& name)
{
    // Only these system folders are searched, not PATH.
    return QStandardPaths::findExecutable(name, { "/usr/sbin", "/usr/bin", "/sbin", "/bin" });
}

// Owner read-write with read for all; everyoneRuns adds execute for all, which is 0644 and 0755 in
// octal.
const QFile::Permissions everyoneReads = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions everyoneRuns = everyoneReads | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

} // namespace

namespace {

// Set by shared() so the environment below can stop the servers without creating them.
LocalServers* s_instance = nullptr;

// Stops the servers while the test program still runs its event machinery.
class StopServers : public ::testing::Environment {
public:
    // Runs after the last test, before static objects such as the shared instance are destroyed.
    void TearDown() override
    {
        if (s_instance)
            s_instance->stopAll();
    }
};

// Registered during static initialisation; the test framework takes ownership of the environment.
[[maybe_unused]] auto* s_environment = ::testing::AddGlobalTestEnvironment(new StopServers);

} // namespace

LocalServers& LocalServers::shared()
{
    // Built on first use and destroyed at exit, after StopServers has already stopped everything.
    static LocalServers servers;
    s_instance = &servers;
    return servers;
}

LocalServers::LocalServers()
{
    // Servers that drop their privileges must still reach their files.
    QFile::setPermissions(m_root.path(), everyoneRuns | QFile::WriteGroup | QFile::WriteOther);
}

LocalServers::~LocalServers()
{
    stopAll();
}

void LocalServers::stopAll()
{
    // Null entries are skipped. Each server gets SIGTERM and up to 5 s to end, then SIGKILL and
    // another 5 s.
    QList<ChildProcess*> processes { m_nginx, m_squid, m_dante };
    processes += m_schemeSquids.values();
    for (ChildProcess* process : processes) {
        if (!process)
            continue;
        const qint64 pid = process->pid();
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        if (!process->waitForFinished(5000) && pid > 0) {
            ::kill(pid_t(pid), SIGKILL);
            process->waitForFinished(5000);
        }
        // Helpers and workers the server left behind.
        if (pid > 0) {
            ::kill(-pid_t(pid), SIGKILL);
            // The kill above with the negated pid reaches the whole process group the server
            // leads, so the watchdog no longer needs to watch it.
            ServerWatchdog::shared().forget(pid_t(pid));
        }
        delete process;
    }
    // The pointers are cleared after the deletes so that a later start makes new processes.
    m_nginx = m_squid = m_dante = nullptr;
    m_schemeSquids.clear();
    // The next start makes them anew (on new ports).
    m_nginxTried = m_squidTried = m_danteTried = false;
}

int LocalServers::freePort()
{
    // The system may offer a port it offered a moment ago, once the socket
    // that held it is closed; two servers of one run, or two listeners of
    // one server, given the same port would clash (nginx then takes a plain
    // listener for a TLS one). A port is handed out once per process, and
    // once among the test processes running beside it (PortClaims).
    static std::mutex handedOutLock;
    static std::set<int> handedOut;
    const std::lock_guard<std::mutex> guard(handedOutLock);
    int port = 0;
    // Binding to port 0 makes the kernel pick a free port, which getsockname reads back; up to 64
    // picks are tried until one is new to this process and is claimed across processes.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        port = ntohs(address.sin_port);
        // insert().second is false for a port handed out before, and claim is not asked in that
        // case.
        if (handedOut.insert(port).second && PortClaims::claim(port))
            break;
    }
    return port;
}

// Creates the folder if needed and opens it to everyone, so a server that drops its privileges can
// still write its logs and temporary files there.
QString LocalServers::dir(const QString& name) const
{
    const QString path = m_root.filePath(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, everyoneRuns | QFile::WriteGroup | QFile::WriteOther);
    return path;
}

QString LocalServers::nginxAccessLogPath() const
{
    // Inside the nginx folder, matching the access_log line of its configuration.
    return m_root.filePath(QStringLiteral("nginx/access.log"));
}

QString LocalServers::squidAccessLogPath() const
{
    return m_root.filePath(QStringLiteral("squid/access.log"));
}

QString LocalServers::certificateFile() const
{
    return m_root.filePath(QStringLiteral("nginx/cert.pem"));
}

QString LocalServers::clientCertificateFile() const
{
    // client.pem is also the list of accepted client certificates on the port that requires one.
    return m_root.filePath(QStringLiteral("nginx/client.pem"));
}

QString LocalServers::clientKeyFile() const
{
    return m_root.filePath(QStringLiteral("nginx/client-key.pem"));
}

QString LocalServers::startProcess(const QString& name, const QString& program, const QStringList& arguments,
    const QList<int>& ports, ChildProcess*& process, const QString& logFile)
{
    // The pointer is stored before the start, so stopAll deletes and reaps the object even when
    // the start fails.
    process = new ChildProcess();
    // The server leads a process group of its own, with its helpers and
    // workers, so the watchdog can end them all should this process end
    // without stopping them.
    const QString error = process->start(program, arguments, logFile + QStringLiteral(".out"), true);
    if (!error.isEmpty())
        return QStringLiteral("%1 did not start: %2").arg(name, error);
    // A failed registration counts as a failed start, and the process stays recorded for stopAll.
    if (!ServerWatchdog::shared().watch(process->pid()))
        return QStringLiteral("%1 started, but no watchdog could be started to stop it should the tests end abruptly").arg(name);
    // Generous: the sanitizer build and a busy machine make starts slow.
    QDeadlineTimer deadline(60000);
    // Polls every 50 ms and stops early when the program has exited; success requires every listed
    // port to accept.
    while (!deadline.hasExpired()) {
        if (!process->isRunning())
            break;
        bool all = true;
        for (int port : ports)
            all = all && portAccepts(port);
        if (all)
            return QString();
        QThread::msleep(50);
    }
    QFile log(logFile);
    log.open(QIODevice::ReadOnly);
    QFile out(logFile + QStringLiteral(".out"));
    out.open(QIODevice::ReadOnly);
    // Only the last 4000 bytes of the server's log and of its captured output are quoted.
    return QStringLiteral("%1 is not listening on its ports; its log says:\n%2\n%3")
        .arg(name, QString::fromLocal8Bit(log.readAll().right(4000)), QString::fromLocal8Bit(out.readAll().right(4000)));
}

QString LocalServers::nginxDocumentPath(const QString& name) const
{
    return m_root.filePath(QStringLiteral("nginx/www/") + name);
}

// Returns false when a folder cannot be made or the content is not fully written.
bool LocalServers::publishNginxFile(const QString& name, const QByteArray& content) const
{
    const QString path = nginxDocumentPath(name);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.setPermissions(file.permissions() | QFile::ReadOther);
    // Every folder below the document root must let the workers in.
    const QString root = QDir::cleanPath(nginxDocumentPath(QString()));
    for (QString dir = QFileInfo(path).path(); dir.startsWith(root + QLatin1Char('/')); dir = QFileInfo(dir).path())
        QFile::setPermissions(dir, QFile::permissions(dir) | QFile::ReadOther | QFile::ExeOther);
    return true;
}

QString LocalServers::startNginx()
{
    // Each start runs once per instance; later calls return the cached message, which is empty
    // when the server runs.
    if (m_nginxTried)
        return m_nginxError;
    m_nginxTried = true;
    const QString nginx = findProgram(QStringLiteral("nginx"));
    const QString openssl = findProgram(QStringLiteral("openssl"));
    if (nginx.isEmpty() || openssl.isEmpty())
        return m_nginxError = QStringLiteral("nginx or openssl is not installed: run tools/setup-deps.sh (packages nginx, openssl)");
    const QString d = dir(QStringLiteral("nginx"));
    QDir(d).mkpath(QStringLiteral("www/list"));
    QDir(d).mkpath(QStringLiteral("www/private"));
    QDir(d).mkpath(QStringLiteral("tmp"));
    writeFile(d + "/www/hello.txt", "Hello from nginx\n", everyoneReads);
    QByteArray big;
    // About 4000 similar lines give a large body that gzip shrinks a great deal.
    for (int i = 0; i < 4000; ++i)
        big += "line " + QByteArray::number(i) + " of a text that compresses well\n";
    writeFile(d + "/www/big.txt", big, everyoneReads);
    for (int i = 0; i < 5; ++i)
        writeFile(d + QStringLiteral("/www/list/file%1.txt").arg(i), "x", everyoneReads);
    writeFile(d + "/www/private/secret.txt", "the secret\n", everyoneReads);
    // {PLAIN} marks the password in this file as plain text for auth_basic.
    writeFile(d + "/htpasswd", (userName() + ":{PLAIN}" + password() + "\n").toUtf8(), everyoneReads);

    // The server's certificate, and one for a client; both self-signed.
    for (const auto& [name, subject, extension] : { std::tuple { QStringLiteral("cert"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("subjectAltName=IP:127.0.0.1,IP:::1") },
             std::tuple { QStringLiteral("client"), QStringLiteral("/CN=velumo-test-client"), QStringLiteral("extendedKeyUsage=clientAuth") } }) {
        // The server pair goes to key.pem and cert.pem and the client pair to client-key.pem and
        // client.pem, matching the paths the accessors return; each certificate is valid for two
        // days.
        const QString key = name == QStringLiteral("cert") ? d + "/key.pem" : d + "/client-key.pem";
        const ChildProcess::Result made = ChildProcess::run(openssl, { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                    "-keyout", key, "-out", d + "/" + name + ".pem", "-days", "2", "-subj", subject, "-addext", extension }, 60000);
        if (made.exitCode != 0)
            return m_nginxError = QStringLiteral("could not make a test certificate: ") + QString::fromLocal8Bit(made.output);
        // The key is made readable for all so a worker running as another user can load it.
        QFile::setPermissions(key, everyoneReads);
    }

    // Five ports: keep-alive of 60 s, keep-alive of 1 s, gzip off, TLS, and TLS that requires a
    // client certificate.
    m_nginxPort = freePort();
    m_nginxShortPort = freePort();
    m_nginxPlainPort = freePort();
    m_nginxTLSPort = freePort();
    m_nginxClientPort = freePort();
    QByteArray redirects;
    // /redirect/1 leads to /redirect/2 and so on up to 7, which points at /hello.txt: seven 302
    // answers before the file.
    for (int i = 1; i < 7; ++i)
        redirects += QStringLiteral("    location = /redirect/%1 { return 302 /redirect/%2; }\n").arg(i).arg(i + 1).toUtf8();
    redirects += "    location = /redirect/7 { return 302 /hello.txt; }\n";
    // One set of locations is shared by every server block, so each port serves the same
    // documents.
    const QByteArray locations = "    root " + d.toUtf8() + "/www;\n"
        "    location = /post { return 200 \"posted\\n\"; }\n"
        "    location /list/ { autoindex on; }\n"
        "    location /private/ { auth_basic \"Velumo test\"; auth_basic_user_file " + d.toUtf8() + "/htpasswd; }\n"
        // A host that compresses whatever it serves, pictures included.
        "    location /gzip-all/ { gzip_types *; }\n"
        + redirects;
    // daemon off and master_process off keep nginx in one foreground process, the one whose pid
    // ChildProcess tracks.
    QByteArray conf = "daemon off;\nmaster_process off;\nworker_processes 1;\n";
    // When run as root, the configuration names root as the worker user.
    if (::geteuid() == 0)
        conf += "user root;\n";
    conf += "pid " + d.toUtf8() + "/nginx.pid;\nerror_log " + d.toUtf8() + "/error.log warn;\n"
        "events { worker_connections 256; }\n"
        "http {\n"
        "  access_log " + d.toUtf8() + "/access.log;\n"
        "  client_body_temp_path " + d.toUtf8() + "/tmp/body;\n"
        "  proxy_temp_path " + d.toUtf8() + "/tmp/proxy;\n"
        "  fastcgi_temp_path " + d.toUtf8() + "/tmp/fastcgi;\n"
        "  uwsgi_temp_path " + d.toUtf8() + "/tmp/uwsgi;\n"
        "  scgi_temp_path " + d.toUtf8() + "/tmp/scgi;\n"
        "  types { text/plain txt; text/html html; application/xml xml; application/x-plist plist; application/json json;\n"
        "          image/png png; image/gif gif; image/jpeg jpg; }\n"
        "  default_type application/octet-stream;\n"
        // As a web host sets it up: the text types it serves go out
        // compressed to every client that accepts gzip.
        "  gzip on; gzip_types text/plain application/xml application/x-plist application/json; gzip_min_length 1;\n"
        "  server {\n    listen 127.0.0.1:" + QByteArray::number(m_nginxPort) + ";\n    keepalive_timeout 60s;\n" + locations + "  }\n"
        "  server {\n    listen 127.0.0.1:" + QByteArray::number(m_nginxShortPort) + ";\n    keepalive_timeout 1s;\n" + locations + "  }\n"
        "  server {\n    listen 127.0.0.1:" + QByteArray::number(m_nginxPlainPort) + ";\n    gzip off;\n" + locations + "  }\n"
        "  server {\n    listen 127.0.0.1:" + QByteArray::number(m_nginxTLSPort) + " ssl;\n"
        + (hasIPv6Loopback() ? "    listen [::1]:" + QByteArray::number(m_nginxTLSPort) + " ssl;\n" : QByteArray())
        + "    ssl_certificate " + d.toUtf8() + "/cert.pem;\n    ssl_certificate_key " + d.toUtf8() + "/key.pem;\n"
        + locations + "  }\n"
        "  server {\n    listen 127.0.0.1:" + QByteArray::number(m_nginxClientPort) + " ssl;\n"
        "    ssl_certificate " + d.toUtf8() + "/cert.pem;\n    ssl_certificate_key " + d.toUtf8() + "/key.pem;\n"
        "    ssl_client_certificate " + d.toUtf8() + "/client.pem;\n    ssl_verify_client on;\n"
        + locations + "  }\n"
        "}\n";
    writeFile(d + "/nginx.conf", conf, everyoneReads);
    // Readiness means all five ports accept; error.log is quoted when they do not.
    return m_nginxError = startProcess(QStringLiteral("nginx"), nginx,
               { "-p", d, "-c", d + "/nginx.conf", "-e", d + "/stderr.log" },
               { m_nginxPort, m_nginxShortPort, m_nginxPlainPort, m_nginxTLSPort, m_nginxClientPort }, m_nginx, d + "/error.log");
}

QString LocalServers::startSquid()
{
    if (m_squidTried)
        return m_squidError;
    m_squidTried = true;
    const QString squid = findProgram(QStringLiteral("squid"));
    if (squid.isEmpty())
        return m_squidError = QStringLiteral("squid is not installed: run tools/setup-deps.sh (package squid)");
    const QString d = dir(QStringLiteral("squid"));
    // The realm goes both into the configuration and into the digest helper's hash, so the two
    // must agree.
    const QByteArray realm = "Velumo proxy";
    // Helpers of our own: Basic checks the pair, Digest answers the
    // hash of user:realm:password, NTLM accepts whoever completes the
    // three messages (a stand-in that proves the exchange, not a check).
    writeFile(d + "/basic.sh",
        "#!/bin/sh\nwhile read -r user pass; do\n"
        "  if [ \"$user\" = \"" + userName().toUtf8() + "\" ] && [ \"$pass\" = \"" + password().toUtf8() + "\" ]; then echo OK; else echo ERR; fi\n"
        "done\n",
        everyoneRuns);
    // Takes the user from the first double-quoted field of each request and answers OK with ha1
    // set to the MD5 of user:realm:password, or ERR for any other user.
    writeFile(d + "/digest.sh",
        "#!/bin/sh\nwhile read -r line; do\n"
        "  user=$(echo \"$line\" | cut -d'\"' -f2)\n"
        "  if [ \"$user\" = \"" + userName().toUtf8() + "\" ]; then\n"
        "    printf 'OK ha1=\"%s\"\\n' \"$(printf '%s' \"$user:" + realm + ":" + password().toUtf8() + "\" | md5sum | cut -d' ' -f1)\"\n"
        "  else echo ERR; fi\n"
        "done\n",
        everyoneRuns);
    // YR requests get a fixed challenge, KK requests get AF with the test user name, and anything
    // else gets BH.
    writeFile(d + "/ntlm.sh",
        "#!/bin/sh\nwhile read -r kind blob; do\n"
        "  case \"$kind\" in\n"
        "    YR) echo 'TT TlRMTVNTUAACAAAAAAAAACgAAAABggAAU3J2Tm9uY2UAAAAAAAAAAA==' ;;\n"
        "    KK) echo 'AF " + userName().toUtf8() + "' ;;\n"
        "    *) echo 'BH unknown request' ;;\n"
        "  esac\n"
        "done\n",
        everyoneRuns);
    // Two ports: one named open, and one named auth on which the myportname rule below requires
    // credentials.
    m_squidPort = freePort();
    m_squidAuthPort = freePort();
    // Squid applies the first matching http_access rule: a destination off this machine is
    // refused, the auth port admits only authenticated requests, and the open port admits the
    // rest.
    QByteArray conf = "http_port 127.0.0.1:" + QByteArray::number(m_squidPort) + " name=open\n"
        "http_port 127.0.0.1:" + QByteArray::number(m_squidAuthPort) + " name=auth\n"
        "pid_filename " + d.toUtf8() + "/squid.pid\n"
        "cache_log " + d.toUtf8() + "/cache.log\n"
        "access_log stdio:" + d.toUtf8() + "/access.log\n"
        "buffered_logs off\n"
        "cache deny all\n"
        "cache_mem 8 MB\n"
        "visible_hostname velumo-test\n"
        "dns_nameservers 127.0.0.1\n"
        "shutdown_lifetime 0 seconds\n"
        // The ICMP helper measures nothing the tests need, and it leads a
        // session of its own: a squid that dies leaves it running until it
        // notices, seconds later.
        "pinger_enable off\n"
        "coredump_dir " + d.toUtf8() + "\n"
        "auth_param basic program /bin/sh " + d.toUtf8() + "/basic.sh\n"
        "auth_param basic children 1 startup=1 idle=1\n"
        "auth_param basic realm " + realm + "\n"
        "auth_param digest program /bin/sh " + d.toUtf8() + "/digest.sh\n"
        "auth_param digest children 1 startup=1 idle=1\n"
        "auth_param digest realm " + realm + "\n"
        "auth_param ntlm program /bin/sh " + d.toUtf8() + "/ntlm.sh\n"
        "auth_param ntlm children 1 startup=1 idle=1\n"
        "acl localdst dst 127.0.0.0/8 ::1\n"
        "acl authport myportname auth\n"
        "acl authed proxy_auth REQUIRED\n"
        "http_access deny !localdst\n"
        "http_access allow authport authed\n"
        "http_access deny authport\n"
        "http_access allow all\n";
    // Running as root, squid switches to the proxy user, which is why its log files are created
    // beforehand and made writable by all.
    if (::geteuid() == 0)
        conf += "cache_effective_user proxy\n";
    writeFile(d + "/squid.conf", conf, everyoneReads);
    writeFile(d + "/cache.log", "", everyoneReads | QFile::WriteGroup | QFile::WriteOther);
    writeFile(d + "/access.log", "", everyoneReads | QFile::WriteGroup | QFile::WriteOther);
    // -N keeps squid in the foreground so the tracked pid is the server itself; cache.log is
    // quoted should squid not listen.
    return m_squidError = startProcess(QStringLiteral("squid"), squid, { "-N", "-f", d + "/squid.conf" },
               { m_squidPort, m_squidAuthPort }, m_squid, d + "/cache.log");
}

QString LocalServers::startDante()
{
    if (m_danteTried)
        return m_danteError;
    m_danteTried = true;
    const QString dante = findProgram(QStringLiteral("danted"));
    if (dante.isEmpty())
        return m_danteError = QStringLiteral("danted is not installed: run tools/setup-deps.sh (package dante-server)");
    const QString d = dir(QStringLiteral("dante"));
    m_dantePort = freePort();
    // Dante listens and connects out on the loopback address and asks clients for no
    // authentication method.
    QByteArray conf = "logoutput: " + d.toUtf8() + "/danted.log\n"
        "internal: 127.0.0.1 port = " + QByteArray::number(m_dantePort) + "\n"
        "external: 127.0.0.1\n"
        "clientmethod: none\n"
        "socksmethod: none\n";
    // As root, dante keeps root for privileged work and runs its other work as nobody.
    if (::geteuid() == 0)
        conf += "user.privileged: root\nuser.unprivileged: nobody\n";
    // Only destinations on this machine are let through.
    conf += "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
            "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: connect }\n"
            "socks block { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n";
    writeFile(d + "/danted.conf", conf, everyoneReads);
    return m_danteError = startProcess(QStringLiteral("dante"), dante,
               { "-f", d + "/danted.conf", "-p", d + "/danted.pid" }, { m_dantePort }, m_dante, d + "/danted.log");
}

QString LocalServers::startSquidForScheme(const QString& scheme)
{
    // contains() also holds for an empty cached message, so a running squid for a scheme is not
    // started twice.
    if (m_schemeSquidErrors.contains(scheme))
        return m_schemeSquidErrors.value(scheme);
    // The reference creates the cache entry now, and each return below assigns through it, so
    // failures are cached as well.
    QString& error = m_schemeSquidErrors[scheme];
    const QString squid = findProgram(QStringLiteral("squid"));
    if (squid.isEmpty())
        return error = QStringLiteral("squid is not installed: run tools/setup-deps.sh (package squid)");
    const QString helpers = QStringLiteral("/usr/lib/squid/");
    const QString d = dir(QStringLiteral("squid-") + scheme);
    const QByteArray realm = "Velumo proxy";
    QByteArray authentication;
    if (scheme == QStringLiteral("basic")) {
        // Basic stores an apr1 hash made by openssl passwd, digest stores the password as given,
        // and ntlm uses the fake helper, which needs no file.
        const ChildProcess::Result hash = ChildProcess::run(findProgram(QStringLiteral("openssl")), { "passwd", "-apr1", password() }, 60000);
        if (hash.exitCode != 0)
            return error = QStringLiteral("could not hash the test password with openssl");
        writeFile(d + "/passwd", userName().toUtf8() + ":" + hash.output.trimmed() + "\n", everyoneReads);
        authentication = "auth_param basic program " + helpers.toUtf8() + "basic_ncsa_auth " + d.toUtf8() + "/passwd\n"
            "auth_param basic realm " + realm + "\n";
    } else if (scheme == QStringLiteral("digest")) {
        writeFile(d + "/passwd", userName().toUtf8() + ":" + password().toUtf8() + "\n", everyoneReads);
        authentication = "auth_param digest program " + helpers.toUtf8() + "digest_file_auth " + d.toUtf8() + "/passwd\n"
            "auth_param digest realm " + realm + "\n";
    } else if (scheme == QStringLiteral("ntlm")) {
        authentication = "auth_param ntlm program " + helpers.toUtf8() + "ntlm_fake_auth\n";
    } else {
        return error = QStringLiteral("no squid for the scheme ") + scheme;
    }
    const QString helper = helpers + (scheme == QStringLiteral("basic") ? "basic_ncsa_auth"
                                          : scheme == QStringLiteral("digest") ? "digest_file_auth" : "ntlm_fake_auth");
    // The helper is checked only after the files above have been written.
    if (!QFile::exists(helper))
        return error = helper + QStringLiteral(" is missing: run tools/setup-deps.sh (package squid)");
    // Unlike the shared squid, this one has a single port, which requires authentication for every
    // local destination.
    const int port = freePort();
    QByteArray conf = "http_port 127.0.0.1:" + QByteArray::number(port) + "\n"
        "pid_filename " + d.toUtf8() + "/squid.pid\n"
        "cache_log " + d.toUtf8() + "/cache.log\n"
        "access_log none\n"
        "cache deny all\n"
        "cache_mem 8 MB\n"
        "visible_hostname velumo-test\n"
        "dns_nameservers 127.0.0.1\n"
        "shutdown_lifetime 0 seconds\n"
        "pinger_enable off\n" // as above
        "coredump_dir " + d.toUtf8() + "\n"
        + authentication
        + "auth_param " + scheme.toUtf8() + " children 1 startup=1 idle=1\n"
        "acl localdst dst 127.0.0.0/8\n"
        "acl authed proxy_auth REQUIRED\n"
        "http_access deny !localdst\n"
        "http_access allow authed\n"
        "http_access deny all\n";
    if (::geteuid() == 0)
        conf += "cache_effective_user proxy\n";
    writeFile(d + "/squid.conf", conf, everyoneReads);
    writeFile(d + "/cache.log", "", everyoneReads | QFile::WriteGroup | QFile::WriteOther);
    ChildProcess* process = nullptr;
    // A service name of its own keeps what it shares apart from the other
    // squids' (those of tests running beside this one too).
    error = startProcess(QStringLiteral("squid (") + scheme + u')', squid,
        { "-N", "-n", "velumo" + scheme + QString::number(::getpid()), "-f", d + "/squid.conf" }, { port }, process,
        d + "/cache.log");
    // The process is kept even when its start failed, so stopAll ends and frees it; the port is
    // recorded only on success.
    m_schemeSquids.insert(scheme, process);
    if (error.isEmpty())
        m_squidSchemePorts.insert(scheme, port);
    return error;
}
