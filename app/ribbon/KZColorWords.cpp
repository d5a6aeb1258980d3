/*
 * Turns a colour into short words for accessible names and tips: name looks for an exact match in
 * the Crayons list, and words falls back to a hue name from a table of degree limits plus a
 * lightness word. All text goes through QCoreApplication::translate under the KZColorWords
 * context.
 */
#include "KZColorWords.h"

#include "platform/appkit/ColorList.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("KZColorWords", text);
}

QString hueName(int hue)
{
    // Hue circle in degrees, each name up to its limit.
    static const struct {
        int upTo;
        const char* name;
    } names[] = {{15, "red"},   {45, "orange"}, {70, "yellow"},  {160, "green"}, {195, "cyan"},
                 {255, "blue"}, {290, "purple"}, {335, "pink"}, {360, "red"}};
    // The first limit not below the hue wins: hue 200 passes 15 through 195 and stops at 255,
    // giving blue.
    for (const auto& n : names) {
        if (hue <= n.upTo)
            return tr(n.name);
    }
    return tr("red");
}
} // namespace

QString KZColorWords::name(const QColor& color)
{
    if (!color.isValid())
        return QString();
    if (color.alpha() == 0)
        return tr("Transparent");
    const QRgb rgba = color.toRgb().rgba();
    if (const platform::ColorList* crayons = platform::ColorList::named(QStringLiteral("Crayons"))) {
        for (const QString& key : crayons->allKeys()) {
            const std::optional<QColor> crayon = crayons->colorWithKey(key);
            // Matching is exact on all four channels, alpha included.
            if (crayon && crayon->toRgb().rgba() == rgba)
                return key;
        }
    }
    return words(color);
}

QString KZColorWords::words(const QColor& color)
{
    if (!color.isValid())
        return tr("Invalid");
    if (color.alpha() == 0)
        return tr("Transparent");
    const QColor hsl = color.toHsl();
    const double lightness = hsl.lightnessF();
    const double saturation = hsl.hslSaturationF();
    QString words;
    // Low saturation, or lightness near either end, gives a grey scale: lightness 0.5 with
    // saturation 0.05 is grey.
    if (saturation < 0.12 || lightness < 0.06 || lightness > 0.96) {
        if (lightness < 0.12)
            words = tr("black");
        else if (lightness > 0.92)
            words = tr("white");
        else
            words = lightness < 0.35 ? tr("dark grey") : lightness > 0.7 ? tr("light grey") : tr("grey");
    } else {
        // hslHue gives -1 for a colour without hue; clamping maps it to red.
        const QString hue = hueName(std::max(0, hsl.hslHue()));
        words = lightness < 0.3 ? tr("dark %1").arg(hue) : lightness > 0.7 ? tr("light %1").arg(hue) : hue;
    }
    // Saturation 0.8, lightness 0.2, hue 230 and alpha 128 end as "Dark blue, partly transparent".
    if (color.alpha() < 255)
        words = tr("%1, partly transparent").arg(words);
    // A sentence's first letter, as the names of the crayons have it.
    words[0] = words[0].toUpper();
    return words;
}
