/*
 * Tests KZTexturalButton and its cell: how real mouse events and enabling set the skin's state
 * bits, how the custom control type is chosen, that one paint draws the skin exactly once, the
 * title's colour and accessible name, and the size hint. skinBits reads the state word of the
 * cell's textural skin, which the tests compare with sums of 1, 2, 4 and 8. CountingSkin draws
 * like the ordinary skin and counts how often it is asked to draw.
 */
#include "KZTexturalButton.h"

#include "ControlTestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {
std::uint64_t skinBits(const KZTexturalButton& button)
{
    // Reads the skin's bits, not the cell's; the two differ while the button is disabled.
    return button.cell()->texturalSkin()->state();
}

class CountingSkin : public KZTexturalSkin {
public:
    // An ordinary "btn_color" skin with automatic insets.
    CountingSkin()
        : KZTexturalSkin("btn_color", KZEdgeInsets::automatic())
    {
    }
    void drawWithFrame(QPainter& painter, const QRectF& frame, QWidget* view) override
    {
        ++draws;
        KZTexturalSkin::drawWithFrame(painter, frame, view);
    }
    int draws = 0;
};
} // namespace

TEST(KZTexturalButton, RealMouseEventsDriveTheStateBits)
{
    auto* button = new KZTexturalButton("1_btn_color", KZTexturalButtonCell::Momentary);
    button->setTitle("Zoom");
    ActionCounter counter("zoomIn:");
    button->setTarget(&counter);
    button->setAction("zoomIn:");
    ControlHost host(button, QRect(20, 10, 80, 30));
    ASSERT_TRUE(button->cell()->texturalSkin());
    // 1 alone before any mouse event.
    EXPECT_EQ(skinBits(*button), 1u);

    QTest::mouseMove(button, QPoint(40, 15));
    EXPECT_EQ(skinBits(*button), 1u | 4u) << "enter";
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(skinBits(*button), 1u | 4u | 8u) << "press";
    // Released outside: no action, and neither the pressed nor the hover look
    // stays.
    QTest::mouseMove(button, QPoint(120, 15));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(120, 15));
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(skinBits(*button), 1u) << "release outside";

    QTest::mouseMove(button, QPoint(40, 15));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(counter.lastSender, button);
    // After a click inside, the pointer is still over the button: 4 stays and 8 is cleared.
    EXPECT_EQ(skinBits(*button), 1u | 4u) << "click inside";

    // Disabled under the mouse: no hover look, but the cell remembers it.
    button->setEnabled(false);
    EXPECT_EQ(skinBits(*button), 1u) << "disable";
    // The cell keeps 1 | 4 while the skin shows 1, so enabling brings the hover look back without
    // a new move.
    EXPECT_EQ(button->cell()->texturalState(), 1u | 4u);
    button->setEnabled(true);
    EXPECT_EQ(skinBits(*button), 1u | 4u) << "enable";

    // (150, 55) of the window is outside the button's rect (20, 10, 80, 30), so this move is an
    // exit.
    QTest::mouseMove(&host.window, QPoint(150, 55));
    EXPECT_EQ(skinBits(*button), 1u) << "exit";
}

TEST(KZTexturalButton, TheTypeComesFromTheCallerOrTheBezelAndOnOffShowsSelected)
{
    KZTexturalButton unspecified("btn_color", KZTexturalButtonCell::TypeNotGiven);
    // With TypeNotGiven the cell's type is 1 while the button's own is 0, and the bezel becomes
    // shadowless square.
    EXPECT_EQ(unspecified.cell()->customControlType(), 1u); // the bezel is set only afterwards
    EXPECT_EQ(unspecified.customControlType(), 0u);
    EXPECT_EQ(unspecified.bezelStyle(), platform::ButtonCell::BezelShadowlessSquare);

    KZTexturalButtonCell cell;
    cell.setBezelStyle(platform::ButtonCell::BezelTexturedRounded);
    cell.setIdentifier("btn_color");
    // With no type given the cell takes it from the bezel: textured rounded gives 2.
    cell.constructWithCustomControlType(std::nullopt);
    EXPECT_EQ(cell.customControlType(), 2u);

    KZTexturalButton onOff("btn_brush", KZTexturalButtonCell::OnOff);
    onOff.setState(1);
    // On an OnOff button state 1 shows as 2 in place of 1.
    EXPECT_EQ(skinBits(onOff), 2u);
    onOff.setState(0);
    EXPECT_EQ(skinBits(onOff), 1u);
    // A click never toggles the state: the owner sets it.
    ControlHost host(&onOff, QRect(0, 0, 40, 40));
    QTest::mouseClick(&onOff, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(onOff.state(), 0);
    // The stack-owned button is declared before the host and so outlives it; taking it out of the
    // window keeps the window, which deletes its child widgets, from deleting it.
    onOff.setParent(nullptr);
}

TEST(KZTexturalButton, ThePaintDrawsTheSkinOnceBorderedOrNot)
{
    for (const bool bordered : {true, false}) {
        KZTexturalButton button("btn_color", KZTexturalButtonCell::Momentary);
        // The same single skin draw is expected whether the button is bordered or not.
        button.setBordered(bordered);
        auto skin = std::make_unique<CountingSkin>();
        CountingSkin* counting = skin.get();
        button.cell()->setTexturalSkin(std::move(skin));
        button.resize(40, 20);
        (void)button.grab();
        EXPECT_EQ(counting->draws, 1) << "bordered " << bordered;
    }
}

TEST(KZTexturalButton, TheTitleTakesTheTextColourOverItsOwnAndIsTheAccessibleName)
{
    KZTexturalButton button("nothing_by_this_name", KZTexturalButtonCell::Momentary);
    button.setTitle("MMMM");
    EXPECT_EQ(button.accessibleName(), "MMMM");
    // The title's own colour is red, but the text colour must win over it.
    button.cell()->setAttributedTitle({"MMMM", QColor(Qt::red), std::nullopt});
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    button.setFont(font);
    button.resize(80, 30);
    const QImage picture = button.grab().toImage();
    int white = 0;
    int red = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            white += c.red() > 200 && c.green() > 200 && c.blue() > 200;
            // More than 10 near-white pixels show the title was drawn in the text colour; no
            // strong red shows its own colour was ignored.
            red += c.red() > 200 && c.green() < 80;
        }
    }
    EXPECT_GT(white, 10);
    EXPECT_EQ(red, 0);
}

// The size a button asks for holds its image and its title as the cell
// places them: side by side, or one above the other, with the cell's gap.
TEST(KZTexturalButton, TheSizeHintHoldsTheImageBesideOrAboveTheTitle)
{
    QImage image(20, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const QString title = QStringLiteral("Shape \u25BE");
    const struct {
        int position;
        bool sideBySide;
    } table[] = {{platform::ButtonCell::ImageLeft, true}, {platform::ButtonCell::ImageRight, true},
                 {platform::ButtonCell::ImageAbove, false}, {platform::ButtonCell::ImageBelow, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.position);
        KZTexturalButton button(QStringLiteral("btn_color"), KZTexturalButtonCell::Momentary);
        button.setTitle(title);
        button.setImage(image);
        button.setImagePosition(row.position);
        // Measured with the button's own font; the 2 added below is the cell's gap, so side by
        // side the width is at least 20 + 2 + the title's width.
        const QSize text = QFontMetrics(button.font()).size(0, title);
        const QSize hint = button.sizeHint();
        if (row.sideBySide) {
            EXPECT_GE(hint.width(), image.width() + 2 + text.width());
            EXPECT_GE(hint.height(), std::max(image.height(), text.height()));
        } else {
            EXPECT_GE(hint.width(), std::max(image.width(), text.width()));
            EXPECT_GE(hint.height(), image.height() + 2 + text.height());
        }
    }
}
