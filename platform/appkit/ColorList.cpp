/*
 * Named colour lists read from the bundle's text resources, kept as ordered key and colour pairs.
 * The named lookup reads each list once and caches it, together with names that could not be read.
 * Lookups and edits scan the list in order, so order is insertion order and the first entry wins
 * on lookup.
 */
#include "ColorList.h"

#include "platform/foundation/Bundle.h"

#include <QFile>
#include <QHash>
#include <QStringView>

#include <memory>

namespace platform {

ColorList ColorList::fromText(const QString& name, const QString& text)
{
    // A line is "#RRGGBB name" or "#RRGGBBAA name", blanks around either
    // part; anything else is passed over. Read by hand, not with a regular
    // expression: the first window reads a list, and the expression
    // engine's compiler would stay in memory for it alone.
    const auto blank = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u' ' || (u >= u'\t' && u <= u'\r');
    };
    const auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    };
    ColorList list;
    list.m_name = name;
    // Trace: "  #FF800080 Orange " gives value "FF800080" and key "Orange". A "#" line with no
    // blank after the digits is skipped, and so is one with no name.
    for (const QStringView row : QStringView(text).split(QLatin1Char('\n'))) {
        QStringView rest = row;
        while (!rest.isEmpty() && blank(rest.front()))
            rest = rest.mid(1);
        if (rest.isEmpty() || rest.front() != QLatin1Char('#'))
            continue;
        rest = rest.mid(1);
        qsizetype digits = 0;
        while (digits < rest.size() && hex(rest[digits]))
            ++digits;
        // Lines with exactly six or eight hex digits are accepted; seven, nine or none are
        // skipped, and so is "#FFFFFFOrange".
        if ((digits != 6 && digits != 8) || digits == rest.size() || !blank(rest[digits]))
            continue;
        const QStringView value = rest.left(digits);
        QStringView key = rest.mid(digits);
        while (!key.isEmpty() && blank(key.front()))
            key = key.mid(1);
        while (!key.isEmpty() && blank(key.back()))
            key.chop(1);
        if (key.isEmpty())
            continue;
        // Example: FF800080 gives rgb 0xFF8000, so red 255, green 128, blue 0, and alpha 0x80 =
        // 128. With six digits alpha is 255.
        const uint rgb = value.left(6).toUInt(nullptr, 16);
        const int alpha = digits == 8 ? value.mid(6).toInt(nullptr, 16) : 255;
        // Keys are appended without a duplicate check, so a file may produce one key twice.
        list.m_colors.append({key.toString(), QColor(int(rgb >> 16) & 0xff, int(rgb >> 8) & 0xff, int(rgb) & 0xff, alpha)});
    }
    return list;
}

const ColorList* ColorList::named(const QString& name)
{
    // A null entry is also cached, so a missing or unreadable list is never tried again. The
    // shared pointers keep returned pointers valid for the program's lifetime.
    static QHash<QString, std::shared_ptr<ColorList>> lists;
    const auto it = lists.constFind(name);
    if (it != lists.constEnd())
        return it.value().get();
    std::shared_ptr<ColorList> list;
    const QString path = Bundle::pathForResource(name, QStringLiteral("txt"), QStringLiteral("colorlists"));
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
        list = std::make_shared<ColorList>(fromText(name, QString::fromUtf8(file.readAll())));
    lists.insert(name, list);
    return list.get();
}

QStringList ColorList::allKeys() const
{
    QStringList keys;
    for (const auto& entry : m_colors)
        keys << entry.first;
    return keys;
}

std::optional<QColor> ColorList::colorWithKey(const QString& key) const
{
    for (const auto& entry : m_colors) {
        // Returns the first match when a key appears more than once.
        if (entry.first == key)
            return entry.second;
    }
    return std::nullopt;
}

void ColorList::setColorForKey(const QColor& color, const QString& key)
{
    for (auto& entry : m_colors) {
        // An existing key changes only its first entry and keeps its position; an unknown key goes
        // at the end.
        if (entry.first == key) {
            entry.second = color;
            return;
        }
    }
    m_colors.append({key, color});
}

void ColorList::insertColor(const QColor& color, const QString& key, int index)
{
    // Removing first keeps the key unique. The index is then clamped to the shortened list, so 99
    // in a list of three appends.
    removeColorWithKey(key);
    m_colors.insert(qBound(0, index, int(m_colors.size())), {key, color});
}

void ColorList::removeColorWithKey(const QString& key)
{
    // Drops every entry with that key, duplicates included; an unknown key changes nothing.
    m_colors.removeIf([&key](const QPair<QString, QColor>& entry) { return entry.first == key; });
}

} // namespace platform
