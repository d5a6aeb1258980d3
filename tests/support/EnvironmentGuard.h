#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Changes environment variables for as long as it lives and then puts each
// back as it found it, set to its old value or absent: a test that sets
// one (a certificate file, a proxy, a folder) never leaks it into the
// tests after it, also when an assertion ends the test early.
//
//     EnvironmentGuard environment;
//     environment.set("SSL_CERT_FILE", path);
//     environment.unset("http_proxy");
class EnvironmentGuard {
public:
    EnvironmentGuard() = default;
    EnvironmentGuard(const char* name, const QByteArray& value) { set(name, value); }
    ~EnvironmentGuard()
    {
        // Backwards, so a variable changed twice ends as it was first found.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first.c_str(), *it->second);
            else
                qunsetenv(it->first.c_str());
        }
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

    void set(const char* name, const QByteArray& value)
    {
        save(name);
        qputenv(name, value);
    }
    void unset(const char* name)
    {
        save(name);
        qunsetenv(name);
    }

private:
    void save(const char* name)
    {
        std::optional<QByteArray> old;
        if (qEnvironmentVariableIsSet(name))
            old = qgetenv(name);
        m_saved.emplace_back(name, std::move(old));
    }

    std::vector<std::pair<std::string, std::optional<QByteArray>>> m_saved;
};
