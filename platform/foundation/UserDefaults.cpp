/*
 * Keeps the program's settings in a user-scope ini QSettings, looked up before an in-memory map of
 * registered defaults that is never written out. Every typed reader goes through value() and then
 * converts leniently, so a hand-edited file reads as a sane number, flag or size. Writes go
 * straight to the QSettings object; synchronize() writes the file unless holdWrites() is in
 * effect, in which case the request is only remembered and releaseWrites() carries it out.
 * useSettingsFile() writes out the current file before another takes its place.
 */
#include "UserDefaults.h"

#include "Geometry.h"

#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace platform {

UserDefaults& UserDefaults::standard()
{
    // The one instance, made on the first call; the constructor is private, so nothing else makes
    // one.
    static UserDefaults defaults;
    return defaults;
}

namespace {

std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Velumo"), QStringLiteral("Velumo"));
}

} // namespace

UserDefaults::UserDefaults()
    : m_settings(userSettings())
{
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    // A key already registered takes the new value; registered keys missing from the map stay as
    // they were.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant UserDefaults::value(const QString& key) const
{
    if (m_settings->contains(key))
        return m_settings->value(key);
    return m_registered.value(key);
}

bool UserDefaults::hasStoredValue(const QString& key) const
{
    return m_settings->contains(key);
}

int UserDefaults::integer(const QString& key) const
{
    const QVariant v = value(key);
    // Booleans read as 1 or 0 before any number conversion is tried.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    bool ok = false;
    // Text such as "12.7" reads as 12 and "-3.9" as -3 (the cast cuts toward zero); "1e12" is
    // clamped to 2147483647.
    const double d = v.toDouble(&ok);
    if (!ok || std::isnan(d))
        return 0;
    // The file is the user's to edit: a number beyond an int's range reads
    // as the nearest one it has, not as whatever the conversion makes of it.
    return int(std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

double UserDefaults::doubleValue(const QString& key) const
{
    bool ok = false;
    const double d = value(key).toDouble(&ok);
    return ok ? d : 0.0;
}

bool UserDefaults::boolean(const QString& key) const
{
    const QVariant v = value(key);
    // " Yes " reads as true, "2" as true through toInt, and "off" or "0" as false.
    if (v.typeId() == QMetaType::QString) {
        // The ini file stores booleans as text.
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("yes"))
            return true;
        bool ok = false;
        const int n = s.toInt(&ok);
        return ok && n != 0;
    }
    return v.toBool();
}

QString UserDefaults::string(const QString& key) const
{
    return value(key).toString();
}

QSizeF UserDefaults::size(const QString& key) const
{
    const QVariant v = value(key);
    // Anything else is taken as the text form of a size.
    if (v.typeId() == QMetaType::QSizeF || v.typeId() == QMetaType::QSize)
        return v.toSizeF();
    return sizeFromString(v.toString());
}

QVariantList UserDefaults::array(const QString& key) const
{
    return value(key).toList();
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
}

void UserDefaults::setSize(const QString& key, const QSizeF& size)
{
    m_settings->setValue(key, stringFromSize(size));
}

void UserDefaults::removeValue(const QString& key)
{
    m_settings->remove(key);
}

void UserDefaults::synchronize()
{
    // While held, only a flag is set, so any number of requests becomes one write on release.
    if (m_holdingWrites) {
        m_writeAsked = true;
        return;
    }
    m_settings->sync();
}

void UserDefaults::holdWrites()
{
    m_holdingWrites = true;
}

void UserDefaults::releaseWrites()
{
    m_holdingWrites = false;
    // exchange clears the flag, so a release with nothing asked meanwhile writes nothing.
    if (std::exchange(m_writeAsked, false))
        m_settings->sync();
}

QString UserDefaults::fileName() const
{
    return m_settings->fileName();
}

void UserDefaults::useSettingsFile(const QString& path)
{
    // The file in use so far gets what was asked for it; the next starts
    // with nothing held.
    releaseWrites();
    // Values set since the last write reach the old file before its object is replaced.
    m_settings->sync();
    if (path.isEmpty())
        m_settings = userSettings();
    else
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

} // namespace platform
