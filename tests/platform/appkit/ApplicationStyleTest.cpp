#include "platform/appkit/ApplicationStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <gtest/gtest.h>

#include <memory>
#include <string>

// The overflow arrows read directly are the very icons the toolkit's own
// style gives (its answer is the oracle), in every size, both directions,
// however often asked.
TEST(ApplicationStyle, ToolBarArrowsAreTheStylesOwnInEverySize)
{
    const QString name = QApplication::style()->name();
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(name));
    ASSERT_TRUE(plain);
    platform::ApplicationStyle style(name);
    const struct {
        QStyle::StandardPixmap which;
        Qt::LayoutDirection direction;
    } cases[] = {{QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
                 {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
                 {QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight}};
    // Asked again (as each toolbar asks), each arrow is the same.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(int(c.which) * 10 + int(c.direction) + 1000 * round);
            QStyleOption option;
            option.direction = c.direction;
            const QIcon expected = plain->standardIcon(c.which, &option);
            const QIcon icon = style.standardIcon(c.which, &option);
            ASSERT_FALSE(expected.availableSizes().isEmpty());
            EXPECT_EQ(icon.availableSizes(), expected.availableSizes());
            for (const QSize& size : expected.availableSizes()) {
                constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
                const QImage want = expected.pixmap(size).toImage().convertToFormat(kFormat);
                const QImage got = icon.pixmap(size).toImage().convertToFormat(kFormat);
                EXPECT_EQ(got, want) << size.width() << "x" << size.height();
            }
        }
    }
    // Everything else is the style's own answer.
    EXPECT_EQ(style.standardIcon(QStyle::SP_DialogOkButton).availableSizes(),
              plain->standardIcon(QStyle::SP_DialogOkButton).availableSizes());
}

namespace {
QImage checkBoxPicture(QStyle& style, Qt::CheckState state)
{
    QCheckBox box(QStringLiteral("Outlined"));
    box.setStyle(&style);
    box.setTristate(state == Qt::PartiallyChecked);
    box.setCheckState(state);
    box.resize(box.sizeHint());
    QImage picture(box.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    box.render(&picture);
    return picture;
}

// Counts the outlines a painter strokes with a pen wider than a pixel: the
// toolkit's path stroker draws those.
class WideStrokeCounter final : public QPaintDevice, QPaintEngine {
public:
    WideStrokeCounter() : QPaintEngine(AllFeatures) {}
    int wideStrokes = 0;

    QPaintEngine* paintEngine() const override { return const_cast<WideStrokeCounter*>(this); }
    int metric(PaintDeviceMetric metric) const override
    {
        return metric == PdmDepth ? 32 : metric == PdmDevicePixelRatioScaled ? int(devicePixelRatioFScale()) : 96;
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen)
            m_pen = state.pen();
    }
    void drawPath(const QPainterPath&) override { count(); }
    // A polygon's outline is stroked too, filled or not.
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { count(); }
    void drawLines(const QLineF*, int) override { count(); }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

private:
    void count() { wideStrokes += m_pen.style() != Qt::NoPen && m_pen.widthF() > 1; }
    QPen m_pen;
};

int wideStrokesOfATick(QStyle& style)
{
    QStyleOptionButton option;
    option.rect = QRect(0, 0, 14, 14);
    option.state = QStyle::State_Enabled | QStyle::State_On;
    WideStrokeCounter counter;
    {
        QPainter painter(&counter);
        style.drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    }
    return counter.wideStrokes;
}

// The pixels a tick darkens: well below the box's own lightest grey.
int darkPixels(const QImage& picture, const QImage& within)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += qGray(picture.pixel(x, y)) < 100 && qGray(within.pixel(x, y)) < 100;
    return count;
}
} // namespace

// The toolkit's own style is the oracle: every box looks as it draws it,
// except that under Fusion a checked box's tick is filled, not stroked,
// and lies where Fusion's lies.
TEST(ApplicationStyle, TicksAreFilledWhereFusionStrokesThem)
{
    for (const QString& name : {QStringLiteral("Fusion"), QStringLiteral("Windows")}) {
        const std::unique_ptr<QStyle> plain(QStyleFactory::create(name));
        ASSERT_TRUE(plain) << name.toStdString();
        platform::ApplicationStyle style(name);
        for (const Qt::CheckState state : {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked}) {
            SCOPED_TRACE(name.toStdString() + " " + std::to_string(int(state)));
            const QImage want = checkBoxPicture(*plain, state);
            const QImage got = checkBoxPicture(style, state);
            ASSERT_EQ(got.size(), want.size());
            if (name != QStringLiteral("Fusion") || state != Qt::Checked) {
                EXPECT_EQ(got, want);
                continue;
            }
            const QImage unchecked = checkBoxPicture(*plain, Qt::Unchecked);
            const int fusionTick = darkPixels(want, want) - darkPixels(unchecked, unchecked);
            const int ourTick = darkPixels(got, got) - darkPixels(unchecked, unchecked);
            ASSERT_GT(fusionTick, 10);
            EXPECT_GT(ourTick, fusionTick * 3 / 4);
            EXPECT_LT(ourTick, fusionTick * 4 / 3);
            // Most of each tick lies on the other.
            EXPECT_GT(darkPixels(got, want) - darkPixels(unchecked, unchecked), fusionTick * 2 / 3);
            // Filled: nothing stroked.
            EXPECT_GT(wideStrokesOfATick(*plain), 0);
            EXPECT_EQ(wideStrokesOfATick(style), 0);
        }
    }
}
