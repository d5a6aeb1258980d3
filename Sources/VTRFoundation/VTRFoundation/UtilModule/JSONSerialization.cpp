#include "JSONSerialization.h"

#include "platform/foundation/RegularFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <optional>

namespace {

// The largest file read: the framework's JSON files are small settings.
constexpr qint64 MaximumFileSize = qint64(64) << 20;

// The whole file, without keeping its pages in the system's file cache.
// Only a regular file is read, and only to the bound: a FIFO named in its
// place would hold the open for ever and a device would never end.
std::optional<QByteArray> readUncached(const QString& path)
{
    return platform::RegularFile::readAll(path, MaximumFileSize, platform::RegularFile::Caching::DropAfterRead);
}

QJsonObject loadObject(const QUrl& url)
{
    if (url.isEmpty() || !url.isLocalFile())
        return {};
    const auto data = readUncached(url.toLocalFile());
    if (!data)
        return {};
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

QUrl fileURL(const QString& path)
{
    if (path.isEmpty())
        return {};
    return QUrl::fromLocalFile(path);
}

QMap<QString, QString> simple(const QJsonObject& object)
{
    QMap<QString, QString> result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
        result.insert(it.key(), it.value().toString());
    }
    return result;
}

} // namespace

QVariantMap JSONSerialization::jsonDict(const QUrl& url)
{
    return loadObject(url).toVariantMap();
}

QVariantMap JSONSerialization::jsonDict(const QString& path)
{
    return jsonDict(fileURL(path));
}

QMap<QString, QString> JSONSerialization::jsonSimpleDict(const QUrl& url)
{
    return simple(loadObject(url));
}

QMap<QString, QString> JSONSerialization::jsonSimpleDict(const QString& path)
{
    return jsonSimpleDict(fileURL(path));
}
