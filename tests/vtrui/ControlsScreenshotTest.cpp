// Every control of the framework drawn in the light and the dark palette and
// compared with the pictures in tests/data/vtrui. Set VELUMO_UPDATE_GOLDENS=1
// to write new pictures after a deliberate change of looks.
#include "BoxView.h"
#include "ImageComparison.h"
#include "FBFlatButton.h"
#include "NPAdWindowController.h"
#include "NPCheckerboard.h"
#include "NPMagnifierView.h"
#include "NPPattern.h"
#include "PressableSelectButton.h"
#include "RoundView.h"
#include "SelectButton.h"
#include "StretchableSelectButton.h"
#include "TGSwitch.h"
#include "TestMain.h"
#include "VTRUITestSupport.h"
#include "ZIDTransparentScrollView.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

namespace {

// A swatch of the two pattern fills: the checkerboard with a grid over it.
class PatternSwatch : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The checkerboard is drawn first so the grid lies over it. With the pen cleared, the final
    // drawRect paints whatever fill the painter now holds over the whole swatch, with no outline
    // around it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        NPCheckerboard board{QTransform()};
        board.drawRect(QRectF(rect()), painter);
        NPPattern grid(2, QTransform(), 5.0, 1.0, QColor(0, 120, 255), QColor());
        grid.fillInContext(painter);
        painter.setPen(Qt::NoPen);
        painter.drawRect(QRectF(rect()));
    }
};

// Overrides the select button's looks so the pictures show a filled and stroked rounded mark
// behind a selected icon, and fixed gray scales, rather than the defaults.
class StyledSelectButton : public StretchableSelectButton {
public:
    // Built afresh on every call with the same values, so every selected StyledSelectButton shows
    // a border 2 wide with corners of radius 6.
    std::optional<UniformImageMark> selectedBackgroundMark() const override
    {
        UniformImageMark mark;
        mark.isFilled = true;
        mark.isStroked = true;
        mark.borderLineWidth = 2.0;
        mark.cornerRadius = 6.0;
        mark.color = UniformColor(QColor(40, 90, 200), QColor(90, 140, 255));
        return mark;
    }
    UniformGrayScale normalImageGrayScale() const override { return UniformGrayScale(40, 220); }
    UniformGrayScale selectedImageGrayScale() const override { return UniformGrayScale(255); }
};

// A gradient larger than its scroll view, so both bars show their knobs.
class Gradient : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Runs corner to corner over the widget's own size (200 x 240 in drawEveryControl), so each
    // scroll offset shows a different part of it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, QColor(250, 200, 80));
        fill.setColorAt(1, QColor(60, 160, 120));
        painter.fillRect(rect(), fill);
    }
};

// Reaches only the widgets that exist at the call, the widget and all its descendants, so call it
// after the tree is built. Passing nullptr gives them back the application's style;
// drawEveryControl does that before the Fusion style it owns is deleted.
void useStyle(QWidget* widget, QStyle* style)
{
    widget->setStyle(style);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->setStyle(style);
}

// The pixel size is fixed rather than the point size, and hinting is off, so glyphs depend less on
// the screen and the font engine. What still varies is left to the kWithText budget.
QFont pinnedFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The button is a child of parent, so it is deleted with it. removeAllAnimations comes after every
// setter, last of all.
FBFlatButton* flatButton(QWidget* parent, const QString& title, Qt::CheckState state, bool enabled)
{
    auto* button = new FBFlatButton(parent);
    button->resize(90, 28);
    button->setCornerRadius(6);
    button->setBorderWidth(1);
    button->setSpacing(8);
    button->setBorderNormalColor(QColor(120, 120, 120));
    button->setBorderHighlightColor(QColor(30, 90, 200));
    button->setBackgroundNormalColor(QColor(235, 235, 235));
    button->setBackgroundHighlightColor(QColor(60, 120, 230));
    button->setBackgroundDisabledColor(QColor(200, 200, 200));
    button->setTitleNormalColor(QColor(30, 30, 30));
    button->setTitleHighlightColor(Qt::white);
    button->setTitleDisabledColor(QColor(150, 150, 150));
    button->setImageNormalColor(QColor(30, 30, 30));
    button->setImageHighlightColor(Qt::white);
    button->setImage(VTRImage::named(QStringLiteral("SelectCheckTemplate")));
    button->setImagePosition(VTRImagePosition::ImageLeft);
    button->setTitle(title);
    button->setState(state);
    button->setEnabled(enabled);
    button->removeAllAnimations();
    return button;
}

// The switch cannot take focus, so its picture does not depend on which widget holds focus when it
// is rendered.
TGSwitch* switchControl(QWidget* parent, bool checked, bool enabled)
{
    auto* control = new TGSwitch(parent);
    control->resize(44, 24);
    control->setChecked(checked);
    control->setEnabled(enabled);
    control->setFocusPolicy(Qt::NoFocus);
    control->removeAllAnimations();
    return control;
}

// Builds a 460 x 245 panel with every control at a fixed place and styles it with Fusion. It then
// renders the panel and, below it at y 245, the ad window into one 460 x 355 picture. The panel is
// never shown, so polish, layout and tiling are run by hand before rendering.
QImage drawEveryControl()
{
    QWidget panel;
    panel.setFont(pinnedFont());
    panel.resize(460, 245);
    // The panel fills its background from the palette's Window colour. Without this, the image's
    // transparent fill would show through, and the light and dark pictures would share one
    // background.
    panel.setAutoFillBackground(true);

    flatButton(&panel, QStringLiteral("Off"), Qt::Unchecked, true)->move(10, 10);
    flatButton(&panel, QStringLiteral("On"), Qt::Checked, true)->move(110, 10);
    flatButton(&panel, QStringLiteral("Dim"), Qt::Unchecked, false)->move(210, 10);

    switchControl(&panel, false, true)->move(10, 50);
    switchControl(&panel, true, true)->move(64, 50);
    switchControl(&panel, true, false)->move(118, 50);

    auto* plain = new SelectButton(&panel);
    plain->setGeometry(180, 50, 24, 24);
    plain->setIconTemplateImageName(QStringLiteral("SelectBrushTemplate"));
    auto* pressable = new PressableSelectButton(&panel);
    pressable->setGeometry(210, 50, 24, 24);
    pressable->setIconTemplateImageName(QStringLiteral("SelectCircleTemplate"));
    auto* normal = new StyledSelectButton;
    normal->setParent(&panel);
    normal->setGeometry(240, 46, 32, 32);
    normal->setIconTemplateImageName(QStringLiteral("SelectBrushTemplate"));
    auto* selected = new StyledSelectButton;
    selected->setParent(&panel);
    selected->setGeometry(280, 46, 32, 32);
    selected->setIconTemplateImageName(QStringLiteral("SelectBrushTemplate"));
    // Of the two StyledSelectButtons, only this one is selected; the one at x 240 shows the normal
    // look for comparison.
    selected->setSelectedOnlyNeeded(true);

    auto* swatch = new PatternSwatch(&panel);
    swatch->setGeometry(10, 90, 100, 100);

    auto* magnifier = new NPMagnifierView(&panel);
    magnifier->setGeometry(120, 90, 144, 144);
    // The hue moves 40 degrees per column and 15 per row, and column 0 has alpha 120. For example,
    // (2, 3) gets hue (80 + 45) % 360 = 125, and the centre (4, 4), also passed as the colour,
    // gets (160 + 60) = 220.
    QImage pixels(9, 9, QImage::Format_ARGB32);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x)
            pixels.setPixelColor(x, y, QColor::fromHsv((x * 40 + y * 15) % 360, 200, 230, x == 0 ? 120 : 255));
    }
    magnifier->updateMagnifierInfo(NPMagnifierInfo(pixels, pixels.pixelColor(4, 4), 1.0));

    auto* box = new BoxView(&panel);
    box->setGeometry(274, 90, 84, 40);
    // The backdrop gets no parent here; box takes it through addFullCoveredView, and the HUD label
    // is its child.
    auto* backdrop = new RoundView;
    box->addFullCoveredView(backdrop);
    auto* hud = new QLabel(QStringLiteral("HUD"), backdrop);
    hud->setStyleSheet(QStringLiteral("color: white"));
    hud->move(30, 12);

    auto* scroller = new ZIDTransparentScrollView(&panel);
    scroller->setGeometry(368, 90, 84, 100);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* gradient = new Gradient;
    gradient->resize(200, 240);
    scroller->setWidget(gradient);

    // setStyle does not take ownership of the style, so fusion owns it. It is deleted when the
    // function returns, before panel, which was declared earlier and is destroyed after it. That
    // is why every style is reset to nullptr before the return.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    useStyle(&panel, fusion.get());
    panel.ensurePolished();
    // Applies the box's layout now, since the panel is never shown and no event would do it before
    // render.
    box->layout()->activate();
    scroller->tile();

    // The ad window as it opens, beside the controls.
    auto ad = NPAdWindowController::loadFromStoryboard();
    QDialog* window = ad->window();
    window->setFont(pinnedFont());
    useStyle(window, fusion.get());
    // Assumes the ad window holds a plain text edit and at least two labels. The first label found
    // gets a 32 x 32 icon, and the second gets the text.
    window->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Paint without limits."));
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(QColor(230, 90, 60));
    window->findChildren<QLabel*>().at(0)->setPixmap(QPixmap::fromImage(icon));
    window->findChildren<QLabel*>().at(1)->setText(QStringLiteral("10"));
    // 110 rows tall, to match the rows the image keeps below the panel.
    window->setFixedSize(300, 110);

    // Filled transparent first. The 160 columns to the right of the 300-wide window stay
    // transparent, and that alpha is compared too.
    QImage image(QSize(460, 245 + 110), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    panel.render(&image, QPoint(0, 0));
    window->render(&image, QPoint(0, 245));
    window->setStyle(nullptr);
    useStyle(&panel, nullptr);
    for (QWidget* child : window->findChildren<QWidget*>())
        child->setStyle(nullptr);
    return image;
}

// Loads tests data vtrui/<name>.png. The kWithText budget allows 1 level per channel and up to 16
// differing pixels.
void compareWithGolden(const QImage& actual, const QString& name)
{
    EXPECT_TRUE(matchesGolden(actual, testDataPath(QStringLiteral("vtrui/%1.png").arg(name)), kWithText));
}

// Only these roles are set; every other role keeps QPalette's default.
QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(55, 55, 58));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(60, 60, 64));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(60, 120, 230));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Light, QColor(80, 80, 84));
    dark.setColor(QPalette::Midlight, QColor(70, 70, 74));
    dark.setColor(QPalette::Mid, QColor(50, 50, 54));
    dark.setColor(QPalette::Dark, QColor(25, 25, 27));
    dark.setColor(QPalette::Shadow, Qt::black);
    return dark;
}

// Saves the application palette when each test starts and restores it when it ends, so a palette
// one test sets does not reach the tests after it in the same process.
class ControlsScreenshotTest : public ::testing::Test {
protected:
    ControlsScreenshotTest() : m_saved(QApplication::palette()) {}
    ~ControlsScreenshotTest() override { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

TEST_F(ControlsScreenshotTest, LightPalette)
{
    // This Fusion style serves only for its standard palette; drawEveryControl creates its own.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(fusion->standardPalette());
    compareWithGolden(drawEveryControl(), QStringLiteral("controls-light"));
}

TEST_F(ControlsScreenshotTest, DarkPalette)
{
    QApplication::setPalette(darkPalette());
    compareWithGolden(drawEveryControl(), QStringLiteral("controls-dark"));
}

} // namespace
