#pragma once

#include <QColor>
#include <QString>

// A colour in words, for people who hear the controls rather than see them:
// the name of the crayon it is, else its hue with how light it is ("dark
// blue", "light grey"). Different colours that share a hue may share words;
// the same words never hide a colour as unlike as transparent and black.
class KZColorWords {
public:
    // The crayon's name (the clear colour is "Transparent"), else words().
    static QString name(const QColor& color);
    // The hue and lightness in words; "Transparent" for a colour with no
    // coverage, "Invalid" for none.
    static QString words(const QColor& color);
};
