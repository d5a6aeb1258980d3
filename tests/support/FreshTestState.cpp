/*
 * Gives each test a settings file of its own and puts shared state back after it. The constructor
 * points settings at a between-tests file in the temporary folder. OnTestStart records the
 * environment and registered defaults, switches to a numbered file, and clears the pasteboard,
 * alert responder and read-ahead. OnTestEnd undoes this from what OnTestStart recorded, so the two
 * must come in that order.
 */
#include "FreshTestState.h"

#include "platform/appkit/Alert.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ImageFileLoader.h"

#include <QFile>

FreshTestState::FreshTestState()
{
    // Between tests (and before the first) values go to a file nobody
    // reads, never to the user's own settings.
    platform::UserDefaults::standard().useSettingsFile(betweenTestsFile());
}

QString FreshTestState::betweenTestsFile() const
{
    return m_folder.filePath(QStringLiteral("between-tests.ini"));
}

void FreshTestState::OnTestStart(const ::testing::TestInfo&)
{
    m_environment = QProcessEnvironment::systemEnvironment();
    auto& defaults = platform::UserDefaults::standard();
    m_registered = defaults.registeredDefaults();
    // The serial gives each test a new file name (the third test gets test-3.ini), so no test
    // reads values another stored.
    m_current = m_folder.filePath(QStringLiteral("test-%1.ini").arg(++m_serial));
    defaults.useSettingsFile(m_current);
    platform::Pasteboard::general().clearContents();
    platform::Alert::setTestResponder(nullptr);
    platform::ImageFileLoader::dropReadAhead();
}

void FreshTestState::OnTestEnd(const ::testing::TestInfo&)
{
    auto& defaults = platform::UserDefaults::standard();
    // Emptied before reuse, so values stored between tests never reach the next test.
    QFile::remove(betweenTestsFile());
    defaults.useSettingsFile(betweenTestsFile());
    defaults.setRegisteredDefaults(m_registered);
    QFile::remove(m_current);
    m_current.clear();
    platform::Alert::setTestResponder(nullptr);
    platform::ImageFileLoader::dropReadAhead();
    restoreEnvironment();
}

void FreshTestState::restoreEnvironment()
{
    const QProcessEnvironment now = QProcessEnvironment::systemEnvironment();
    // Unsets variables added during the test, then puts back any that went missing or changed.
    for (const QString& name : now.keys()) {
        if (!m_environment.contains(name))
            qunsetenv(name.toLocal8Bit().constData());
    }
    for (const QString& name : m_environment.keys()) {
        const QString value = m_environment.value(name);
        if (!now.contains(name) || now.value(name) != value)
            qputenv(name.toLocal8Bit().constData(), value.toLocal8Bit());
    }
}
