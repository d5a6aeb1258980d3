/*
 * Maps a tool's label to the name shown for it. A fixed table of label and name pairs is turned
 * into a hash once, on the first call. Each lookup then translates the stored name in the
 * "KZToolNames" context, and a label missing from the table comes back unchanged.
 */
#include "KZToolNames.h"

#include <QCoreApplication>
#include <QHash>

QString KZToolNames::nameForLabel(const QString& label)
{
    // Pairs a label with the untranslated name. QT_TRANSLATE_NOOP only marks the text for
    // extraction, so translation happens at lookup, in whatever language is current then.
    struct Name {
        const char* label;
        const char* name;
    };
    // Two labels can share a name: "rectangle selection" and "Rectangle Selection" both give
    // "Rectangle Selection", and "free selection" and "Arbitrary Selection" both give "Free-Form
    // Selection". Keys are case-sensitive, so "Rectangle" would not match "rectangle".
    static const Name names[] = {
        {"Brush", QT_TRANSLATE_NOOP("KZToolNames", "Pencil")},
        {"Eraser", QT_TRANSLATE_NOOP("KZToolNames", "Eraser")},
        {"Airbrush", QT_TRANSLATE_NOOP("KZToolNames", "Airbrush")},
        {"Fill", QT_TRANSLATE_NOOP("KZToolNames", "Fill")},
        {"KZText", QT_TRANSLATE_NOOP("KZToolNames", "Text")},
        {"Eyedropper", QT_TRANSLATE_NOOP("KZToolNames", "Eyedropper")},
        {"Bomb", QT_TRANSLATE_NOOP("KZToolNames", "Bomb")},
        {"Zoom", QT_TRANSLATE_NOOP("KZToolNames", "Zoom")},
        {"Brushes", QT_TRANSLATE_NOOP("KZToolNames", "Brushes")},
        {"Line", QT_TRANSLATE_NOOP("KZToolNames", "Line")},
        {"Curve", QT_TRANSLATE_NOOP("KZToolNames", "Curve")},
        {"Ellipse", QT_TRANSLATE_NOOP("KZToolNames", "Ellipse")},
        {"rectangle selection", QT_TRANSLATE_NOOP("KZToolNames", "Rectangle Selection")},
        {"free selection", QT_TRANSLATE_NOOP("KZToolNames", "Free-Form Selection")},
        {"Rectangle Selection", QT_TRANSLATE_NOOP("KZToolNames", "Rectangle Selection")},
        {"Arbitrary Selection", QT_TRANSLATE_NOOP("KZToolNames", "Free-Form Selection")},
        {"rectangleMessage", QT_TRANSLATE_NOOP("KZToolNames", "Rectangular Callout")},
        {"bubble", QT_TRANSLATE_NOOP("KZToolNames", "Oval Callout")},
        {"cloud", QT_TRANSLATE_NOOP("KZToolNames", "Cloud")},
        {"heart", QT_TRANSLATE_NOOP("KZToolNames", "Heart")},
        {"rightTriangle", QT_TRANSLATE_NOOP("KZToolNames", "Right Triangle")},
        {"triangle", QT_TRANSLATE_NOOP("KZToolNames", "Triangle")},
        {"pentacle", QT_TRANSLATE_NOOP("KZToolNames", "Five-Point Star")},
        {"prismatic", QT_TRANSLATE_NOOP("KZToolNames", "Diamond")},
        {"pentagon", QT_TRANSLATE_NOOP("KZToolNames", "Pentagon")},
        {"hexagon", QT_TRANSLATE_NOOP("KZToolNames", "Hexagon")},
        {"arrowRight", QT_TRANSLATE_NOOP("KZToolNames", "Right Arrow")},
        {"arrowLeft", QT_TRANSLATE_NOOP("KZToolNames", "Left Arrow")},
        {"arrowLeftRight", QT_TRANSLATE_NOOP("KZToolNames", "Left-Right Arrow")},
        {"arrowUp", QT_TRANSLATE_NOOP("KZToolNames", "Up Arrow")},
        {"arrowDown", QT_TRANSLATE_NOOP("KZToolNames", "Down Arrow")},
        {"arrowUpDown", QT_TRANSLATE_NOOP("KZToolNames", "Up-Down Arrow")},
        {"flash", QT_TRANSLATE_NOOP("KZToolNames", "Lightning Bolt")},
        {"smile", QT_TRANSLATE_NOOP("KZToolNames", "Smiley Face")},
        {"fourPointStar", QT_TRANSLATE_NOOP("KZToolNames", "Four-Point Star")},
        {"hexagram", QT_TRANSLATE_NOOP("KZToolNames", "Six-Point Star")},
        {"rectangle", QT_TRANSLATE_NOOP("KZToolNames", "Rectangle")},
        {"circle", QT_TRANSLATE_NOOP("KZToolNames", "Circle")},
        {"roundedRectangle", QT_TRANSLATE_NOOP("KZToolNames", "Rounded Rectangle")},
    };
    // Filled once, on the first call. Only the untranslated names are kept, so a change of
    // language is seen by the next lookup.
    static const QHash<QString, const char*> byLabel = [] {
        QHash<QString, const char*> map;
        for (const Name& n : names)
            map.insert(QString::fromLatin1(n.label), n.name);
        return map;
    }();
    const auto it = byLabel.constFind(label);
    // Example: "Brush" finds "Pencil" and returns its translation, not "Brush"; an unlisted label
    // such as "Spray" is returned as it is.
    return it == byLabel.constEnd() ? label : QCoreApplication::translate("KZToolNames", it.value());
}
