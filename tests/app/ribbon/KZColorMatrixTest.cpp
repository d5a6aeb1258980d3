/*
 * These tests check how KZColorMatrix fills its cells from a platform::ColorList, from the front
 * or newest first, and leaves cells past the list's end uncoloured and disabled. They also check
 * how appended user colours collect without repeats, and how each cell is offered to accessibility
 * as a pressable button. listOf parses "#RRGGBB Name" lines into a list, and cellColours reads the
 * colours back in the order cells() gives.
 */
#include "KZColorMatrix.h"

#include "../controls/ControlTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <gtest/gtest.h>

namespace {
std::shared_ptr<platform::ColorList> listOf(const QString& text)
{
    return std::make_shared<platform::ColorList>(platform::ColorList::fromText(QString(), text));
}

// The static_cast assumes every cell the matrix holds is a KZColorButtonCell.
QList<QColor> cellColours(const KZColorMatrix& matrix)
{
    QList<QColor> colours;
    for (platform::ButtonCell* cell : matrix.cells())
        colours << static_cast<KZColorButtonCell*>(cell)->color();
    return colours;
}

const QColor kColorA(10, 20, 30), kColorB(40, 50, 60), kColorC(70, 80, 90);
} // namespace

TEST(KZColorMatrix, ShowsTheListFromTheFrontOrNewestFirstAndOnlyAsManyAsItHasCells)
{
    // One row of three cells against a four-colour list: front order shows only the first three.
    KZColorMatrix matrix(1, 3);
    matrix.setColorList(listOf("#FF0000 Red\n#00FF00 Green\n#0000FF Blue\n#FFFFFF White\n"));
    EXPECT_EQ(cellColours(matrix), QList<QColor>({QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)}));
    EXPECT_EQ(matrix.toolTipForCell(matrix.cellAt(0, 2)), "Blue");
    EXPECT_EQ(matrix.cellAt(0, 2)->title(), "Blue");

    // Newest first reads the list from its end: White, Blue, Green, and the first entry, Red, is
    // left out.
    matrix.setFrontMagnitude(false);
    matrix.assignColors(true); // the flag is not what decides
    EXPECT_EQ(cellColours(matrix), QList<QColor>({QColor(255, 255, 255), QColor(0, 0, 255), QColor(0, 255, 0)}));
    EXPECT_EQ(matrix.toolTipForCell(matrix.cellAt(0, 0)), "White");

    // A shorter list leaves the other cells without a colour: disabled.
    matrix.setColorList(listOf("#FF0000 Red\n"));
    EXPECT_EQ(cellColours(matrix), QList<QColor>({QColor(255, 0, 0), QColor(), QColor()}));
    EXPECT_FALSE(matrix.cellAt(0, 1)->isEnabled());
    EXPECT_TRUE(matrix.toolTipForCell(matrix.cellAt(0, 1)).isEmpty());
    EXPECT_TRUE(matrix.cellAt(0, 1)->title().isEmpty());
    // Only the first cell still has a colour, so it is the last coloured cell.
    EXPECT_EQ(matrix.lastColorCell(), matrix.cellAt(0, 0));
}

TEST(KZColorMatrix, UserSwatchesCollectNewestFirstAndARepeatedColourMovesToTheFront)
{
    KZColorMatrix matrix(1, 4);
    matrix.setFrontMagnitude(false);
    matrix.setColorList(std::make_shared<platform::ColorList>(QString()));
    // An empty list leaves no coloured cell, so lastColorCell is null.
    EXPECT_EQ(matrix.lastColorCell(), nullptr);
    matrix.appendColor(QColor()); // no colour: nothing
    EXPECT_TRUE(matrix.colorList()->allKeys().isEmpty());

    matrix.appendColor(kColorA);
    matrix.appendColor(kColorB);
    matrix.appendColor(kColorC);
    // The cells show C, B, A newest first while the list keeps its keys oldest first, as "r g b"
    // channel strings.
    EXPECT_EQ(cellColours(matrix), QList<QColor>({kColorC, kColorB, kColorA, QColor()}));
    EXPECT_EQ(matrix.colorList()->allKeys(), QStringList({"10 20 30", "40 50 60", "70 80 90"}));
    // The last coloured cell is selected, which in this order shows the
    // oldest colour.
    EXPECT_EQ(matrix.selectedColumn(), 2);
    EXPECT_EQ(matrix.selectedColor(), kColorA);
    EXPECT_EQ(matrix.cellAt(0, 2)->state(), platform::ButtonCell::On);

    // Again, in another form: still one swatch, now the newest.
    matrix.appendColor(QColor::fromHsv(kColorA.hue(), kColorA.saturation(), kColorA.value()).toRgb());
    // The HSV round trip yields the same channels and so the same key: the key count stays at 3,
    // and that colour moves to cell 0.
    EXPECT_EQ(matrix.colorList()->allKeys().size(), 3);
    EXPECT_EQ(matrix.toolTipForCell(matrix.cellAt(0, 0)), "10 20 30");
}

TEST(KZColorMatrix, EachSwatchIsAnAccessibleChildWithItsNameExtentsAndPress)
{
    // A 2×2 matrix with three colours gives four accessible children; the fourth has no colour and
    // is named "Empty Swatch".
    auto* matrix = new KZColorMatrix(2, 2);
    matrix->setCellSize(QSizeF(18, 18));
    matrix->setIntercellSpacing(QSizeF(2, 2));
    matrix->setColorList(listOf("#FF0000 Red\n#00FF00 Green\n#0000FF Blue\n"));
    ActionCounter counter("selectedColor:");
    matrix->setTarget(&counter);
    matrix->setAction("selectedColor:");
    ControlHost host(matrix, QRect(10, 6, 38, 38));

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(matrix);
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->childCount(), 4);
    const QStringList names = {"Red", "Green", "Blue", "Empty Swatch"};
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* cell = face->child(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), names[i]) << i;
        EXPECT_EQ(cell->role(), QAccessible::Button);
        EXPECT_EQ(cell->parent(), face);
        EXPECT_EQ(face->indexOfChild(cell), i);
        // Child i sits at row i / 2, column i % 2; its rect is the cell frame mapped to global
        // coordinates, and childAt at its centre must find it again.
        const QRect local = matrix->cellFrame(i / 2, i % 2).toAlignedRect();
        EXPECT_EQ(cell->rect(), QRect(matrix->mapToGlobal(local.topLeft()), local.size())) << i;
        EXPECT_EQ(face->childAt(cell->rect().center().x(), cell->rect().center().y()), cell) << i;
    }
    // Described in words: pure red is the crayon of that name.
    EXPECT_EQ(face->child(0)->text(QAccessible::Description), "Maraschino");
    EXPECT_TRUE(face->child(3)->state().disabled); // no colour

    // Pressing "Blue" chooses it as a click would.
    QAccessibleInterface* blue = face->child(2);
    auto* press = blue->actionInterface();
    ASSERT_NE(press, nullptr);
    // Pressing sends the action once, with the matrix as sender, and selects and checks that cell.
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(counter.lastSender, matrix);
    EXPECT_EQ(matrix->selectedColor(), QColor(0, 0, 255));
    EXPECT_TRUE(blue->state().checked);
    // A cell without a colour cannot be chosen.
    face->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The count stays at 1: pressing the disabled cell sends nothing.
    EXPECT_EQ(counter.count, 1);
}
