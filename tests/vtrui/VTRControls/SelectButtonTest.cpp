/*
 * Tests SelectButton and its pressable and stretchable subclasses. They compose the button's image
 * from a named template, or from a base image, and recompose when the name, the selection or, for
 * the stretchable one, the frame changes. compositionCount counts those compositions. StyledButton
 * overrides the appearance hooks so the selected and pressed images differ visibly from the plain
 * one.
 */
#include "PressableSelectButton.h"
#include "SelectButton.h"
#include "StretchableSelectButton.h"
#include "VTRUITestSupport.h"

#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kCircle = QStringLiteral("SelectCircleTemplate");

// Draws a VTRImage into a transparent buffer of its own size, so two images can be compared pixel
// by pixel.
QImage renderedImage(const VTRImage& image)
{
    QImage out(image.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    image.draw(painter, QRectF(QPointF(0, 0), image.size()));
    painter.end();
    return out;
}

// Marked as a template, so it can take part in composing like a named shape.
VTRImage blackSquare(int side)
{
    QImage pixels(side, side, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::black);
    VTRImage image(pixels);
    image.setTemplate(true);
    return image;
}

// Selected: white on a filled rounded square; pressed: mid grey.
class StyledButton : public StretchableSelectButton {
public:
    std::optional<UniformImageMark> selectedBackgroundMark() const override
    {
        UniformImageMark mark;
        mark.isFilled = true;
        mark.cornerRadius = 4.0;
        mark.color = UniformColor(QColor(40, 90, 200));
        return mark;
    }
    UniformGrayScale selectedImageGrayScale() const override { return UniformGrayScale(255); }
    std::optional<UniformGrayScale> pressedImageGrayScale() const override { return UniformGrayScale(128); }
};

TEST(SelectButtonTest, SelectionRecomposesOnlyOnChange)
{
    SelectButton button;
    EXPECT_TRUE(button.image().isNull()); // nothing composed at creation
    EXPECT_EQ(button.compositionCount(), 0);
    // Setting a name composes at once, even when it is the same name again.
    button.setIconTemplateImageName(kCircle);
    EXPECT_EQ(button.compositionCount(), 1);
    button.setIconTemplateImageName(kCircle); // the same name recomposes all the same
    EXPECT_EQ(button.compositionCount(), 2);
    button.setSelectedOnlyNeeded(false);
    EXPECT_EQ(button.compositionCount(), 2);
    const QImage normal = renderedImage(button.image());
    button.setSelectedOnlyNeeded(true);
    EXPECT_EQ(button.compositionCount(), 3);
    EXPECT_TRUE(button.isSelected());
    // The default looks: the same black shape in both states.
    EXPECT_EQ(renderedImage(button.image()), normal);
    EXPECT_EQ(normal.pixel(12, 12), qRgb(0, 0, 0));
    EXPECT_EQ(button.imagePosition(), VTRImagePosition::ImageOnly);
    EXPECT_FALSE(button.isBordered());
}

TEST(SelectButtonTest, NameWinsOverTheBaseImage)
{
    SelectButton button;
    // The base image is used when no name is set. A later name replaces it at the template's size.
    button.setIconBaseImage(blackSquare(10));
    EXPECT_EQ(button.image().size(), QSizeF(10, 10));
    button.setIconTemplateImageName(kCircle);
    EXPECT_EQ(button.image().size(), QSizeF(24, 24));

    // An unknown name does not fall back to the base image.
    DebugLogCapture log;
    // An unknown name gives a null image and two error lines rather than a fallback to the base
    // image.
    button.setIconTemplateImageName(QStringLiteral("NoSuchImage"));
    EXPECT_TRUE(button.image().isNull());
    ASSERT_EQ(log.lines().size(), 2);
    // Each pattern is anchored to the whole line, and \d+ accepts any number after the function
    // signature.
    const QRegularExpression first(QStringLiteral(
        R"(^\{ImageExtensions\.cpp createUniformImage\(named:imageGrayScale:backgroundMark:foregroundMark:\) \d+\}:ERR Faield to create image with name:NoSuchImage$)"));
    const QRegularExpression second(QStringLiteral(
        R"(^\{SelectButton\.cpp composeUniformImage\(iconImageName:iconBaseImage:imageGrayScale:backgroundMark:\) \d+\}:ERR Failed to compose image for name:NoSuchImage$)"));
    EXPECT_TRUE(first.match(log.lines()[0]).hasMatch()) << log.lines()[0].toStdString();
    EXPECT_TRUE(second.match(log.lines()[1]).hasMatch()) << log.lines()[1].toStdString();
}

TEST(SelectButtonTest, PressedImageOnlyWithAPressedGreyScale)
{
    PressableSelectButton plain;
    plain.setIconTemplateImageName(kCircle);
    EXPECT_TRUE(plain.alternateImage().isNull());
    // A pressable button without a pressed grey has no alternate image, and its type is
    // MomentaryChange.
    EXPECT_EQ(plain.buttonType(), SelectButton::MomentaryChange);

    StyledButton styled;
    styled.resize(24, 24);
    styled.setIconTemplateImageName(kCircle);
    ASSERT_FALSE(styled.alternateImage().isNull());
    EXPECT_EQ(renderedImage(styled.alternateImage()).pixel(12, 12), qRgb(128, 128, 128));
}

TEST(SelectButtonTest, StretchableComposesAtItsFrameSize)
{
    DebugLogCapture log;
    StyledButton button; // a StretchableSelectButton
    // With a zero frame the named image keeps its own 24 by 24 size and no alternate image is
    // made.
    button.resize(0, 0);
    button.setIconTemplateImageName(kCircle);
    EXPECT_EQ(button.image().size(), QSizeF(24, 24)); // the named image as it is
    EXPECT_TRUE(button.alternateImage().isNull());

    button.show(); // a hidden widget hears of its new size only when shown
    button.resize(40, 20); // a new frame recomposes
    // Once shown, a 40 by 20 frame gives both images that size, with the black shape at the centre
    // (20, 10).
    EXPECT_EQ(button.image().size(), QSizeF(40, 20));
    EXPECT_EQ(button.alternateImage().size(), QSizeF(40, 20));
    EXPECT_EQ(renderedImage(button.image()).pixel(20, 10), qRgb(0, 0, 0));

    button.setSelectedOnlyNeeded(true);
    const QImage selected = renderedImage(button.image());
    // Selected: the shape turns white, and the left edge shows the background mark's blue.
    EXPECT_EQ(selected.pixel(20, 10), qRgb(255, 255, 255));
    EXPECT_EQ(selected.pixel(1, 10), qRgb(40, 90, 200)); // the background mark

    // Another view's frame change is not this button's business.
    QWidget other;
    const int before = button.compositionCount();
    // Frame or bounds notices about another view are ignored. The same notice about the button
    // itself recomposes exactly once.
    button.handleViewFrameDidChangeNotification(&other);
    button.handleViewBoundsDidChangeNotification(&other);
    EXPECT_EQ(button.compositionCount(), before);
    button.handleViewBoundsDidChangeNotification(&button);
    EXPECT_EQ(button.compositionCount(), before + 1);

    // A base image is never used, and an unknown name clears both images quietly.
    button.setIconBaseImage(blackSquare(8));
    button.setIconTemplateImageName(std::nullopt);
    EXPECT_TRUE(button.image().isNull());
    EXPECT_TRUE(button.alternateImage().isNull());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(SelectButtonTest, ClickLeavesTheSelectionToTheOwnerAndPressShowsTheAlternate)
{
    StyledButton button;
    button.resize(24, 24);
    button.setIconTemplateImageName(kCircle);
    int clicks = 0;
    // click emits clicked, but the selection stays unchanged for the owner to set.
    QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    button.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.isSelected());

    // Renders the whole button and reads the centre of its 24 by 24 area.
    auto centre = [&button] {
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixel(12, 12);
    };
    EXPECT_EQ(centre(), qRgb(0, 0, 0));
    // While down, the button shows the alternate image with grey 128.
    button.setDown(true);
    EXPECT_EQ(centre(), qRgb(128, 128, 128));
}

TEST(SelectButtonTest, InterfaceFilesSetTheNameAsAProperty)
{
    SelectButton button;
    // QObject::setProperty returns true only for a declared property. Setting the name this way
    // composes just as the setter does.
    EXPECT_TRUE(button.setProperty("iconTemplateImageName", kCircle));
    EXPECT_EQ(button.iconTemplateImageName(), kCircle);
    EXPECT_FALSE(button.image().isNull());
}

} // namespace
