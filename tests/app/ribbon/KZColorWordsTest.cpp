#include "KZColorWords.h"

#include <gtest/gtest.h>

// A crayon is heard by its name; any other colour by its hue and how light
// it is, so that colours as unlike as clear and black never sound alike.
TEST(KZColorWords, CrayonsByNameOtherColoursInWords)
{
    const struct {
        QColor color;
        const char* name;
    } cases[] = {
        {QColor(0, 0, 0), "Licorice"},
        {QColor(0, 0, 0, 0), "Transparent"},
        {QColor(255, 0, 0), "Maraschino"},
        {QColor(12, 34, 56), "Dark blue"},
        {QColor(18, 52, 86), "Dark blue"},
        {QColor(250, 200, 200), "Light red"},
        {QColor(30, 160, 40), "Green"},
        {QColor(128, 130, 129), "Grey"},
        {QColor(5, 5, 5), "Black"},
        {QColor(252, 252, 252), "White"},
        {QColor(255, 0, 0, 128), "Red, partly transparent"},
        {QColor(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KZColorWords::name(c.color), QString::fromUtf8(c.name)) << c.color.name(QColor::HexArgb).toStdString();
}
