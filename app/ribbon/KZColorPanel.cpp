/*
 * Builds the ribbon's colour group from two colour buttons, two swatch matrices and two plain
 * buttons, all children of the widget, and routes their actions back to itself through the
 * Responder action table. Colour flows both ways: a swatch or a change of active button pushes the
 * selected colour into the shared colour panel and posts its change notification
 * (didChangedColor), while a colour picked in that panel comes back through changeColor into the
 * active button and, unless it is a fixed swatch, into the user swatches. The children must exist
 * before awakeFromNib fills them, and layOut runs last.
 */
#include "KZColorPanel.h"

#include "KZRibbonIcons.h"

#include "KZColorButton.h"
#include "KZColorMatrix.h"
#include "KZColorWords.h"
#include "NSColorCompare.h"
#include "NSColorListCustom.h"

#include "platform/appkit/ColorPanel.h"
#include "platform/appkit/ImageResource.h"
#include "platform/foundation/NotificationCenter.h"

const QString KZColorPanel::kClearColorKey = QStringLiteral("Transparant");

const QStringList& KZColorPanel::crayonKeys()
{
    static const QStringList keys = {
        QStringLiteral("Licorice"), QStringLiteral("Snow"),      QStringLiteral("Silver"),
        QStringLiteral("Moss"),     QStringLiteral("Teal"),      QStringLiteral("Ocean"),
        QStringLiteral("Midnight"), QStringLiteral("Plum"),      QStringLiteral("Maroon"),
        QStringLiteral("Maraschino"), QStringLiteral("Tangerine"), QStringLiteral("Spring"),
        QStringLiteral("Aqua"),     QStringLiteral("Blueberry"), QStringLiteral("Grape"),
        QStringLiteral("Magenta"),  QStringLiteral("Salmon"),    QStringLiteral("Banana"),
        QStringLiteral("Sky"),
    };
    return keys;
}

KZColorPanel::KZColorPanel(QWidget* parent)
    : KZColorPanel(platform::ColorList::named(QStringLiteral("Crayons")), parent)
{
}

KZColorPanel::KZColorPanel(const platform::ColorList* crayons, QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Colors"));
    setAccessibleDescription(QStringLiteral("Colors"));

    m_colorButton1 = new KZColorButton(this);
    m_colorButton1->setAccessibleName(QStringLiteral("Color 1"));
    m_colorButton1->setColorPurpose(tr("Front color"));
    m_colorButton1->setToolTip(tr("Color 1: the front color"));
    m_colorButton2 = new KZColorButton(this);
    m_colorButton2->setAccessibleName(QStringLiteral("Color 2"));
    m_colorButton2->setColorPurpose(tr("Back color"));
    m_colorButton2->setToolTip(tr("Color 2: the back color"));
    // Both buttons send one action, so the pressed one names itself as the sender and
    // activeColorButton tells them apart by pointer; the namer lets each describe its colour by
    // the panel's swatch names.
    for (KZColorButton* button : {m_colorButton1.data(), m_colorButton2.data()}) {
        button->setTarget(this);
        button->setAction(QStringLiteral("activeColorButton:"));
        button->setColorNamer([this](const QColor& color) { return nameForColor(color); });
    }

    m_systemColorsMatrix = new KZColorMatrix(kSystemRows, kSwatchColumns, this);
    m_systemColorsMatrix->setAccessibleName(QStringLiteral("Color Swatches"));
    m_userColorsMatrix = new KZColorMatrix(kUserRows, kSwatchColumns, this);
    m_userColorsMatrix->setAccessibleName(QStringLiteral("Custom Colors"));
    m_userColorsMatrix->setHoldsPickedColors(true);
    // Both matrices send the same action; selectedColor(QObject*) reads the chosen colour from
    // whichever matrix sent it.
    for (KZColorMatrix* matrix : {m_systemColorsMatrix.data(), m_userColorsMatrix.data()}) {
        matrix->setAccessibleDescription(matrix->accessibleName());
        matrix->setCellSize(QSizeF(kSwatchSide, kSwatchSide));
        matrix->setIntercellSpacing(QSizeF(kSwatchSpacing, kSwatchSpacing));
        matrix->setTarget(this);
        matrix->setAction(QStringLiteral("selectedColor:"));
    }

    m_editColorButton = new KZTexturalButton(QStringLiteral("btn_color"), KZTexturalButtonCell::Momentary, this);
    const QList<QImage> wheel = platform::ImageResource::load(QStringLiteral("colorpanel_link"));
    if (!wheel.isEmpty())
        m_editColorButton->setImage(wheel.last());
    m_editColorButton->setImagePosition(platform::ButtonCell::ImageOnly);
    m_editColorButton->setAccessibleName(QStringLiteral("Edit Colors"));
    m_editColorButton->setAccessibleDescription(QStringLiteral("Show or hide the colour panel"));
    m_editColorButton->setToolTip(QStringLiteral("Edit Colors"));
    m_editColorButton->setTarget(this);
    m_editColorButton->setAction(QStringLiteral("editColor:"));

    m_swapColorsButton = new KZTexturalButton(QStringLiteral("btn_color"), KZTexturalButtonCell::Momentary, this);
    m_swapColorsButton->setImage(KZRibbonIcons::image(QStringLiteral("swap_colors")));
    m_swapColorsButton->setImagePosition(platform::ButtonCell::ImageOnly);
    m_swapColorsButton->setAccessibleName(QStringLiteral("Swap Colors"));
    m_swapColorsButton->setAccessibleDescription(QStringLiteral("Swaps the front and back colours"));
    m_swapColorsButton->setToolTip(QStringLiteral("Swap Colors"));
    // The swap button gets no target here, and the panel registers no handler for its action.
    m_swapColorsButton->setAction(QStringLiteral("flipColors:"));

    // These entries are what make the action names given above reach this panel's methods.
    platform::Responder::addAction(QStringLiteral("activeColorButton:"), [this](QObject* sender) { activeColorButton(sender); });
    platform::Responder::addAction(QStringLiteral("selectedColor:"), [this](QObject* sender) { selectedColor(sender); });
    platform::Responder::addAction(QStringLiteral("editColor:"), [this](QObject* sender) { editColor(sender); });
    platform::Responder::addAction(QStringLiteral("changeColor:"), [this](QObject* sender) { changeColor(sender); });

    awakeFromNib(crayons);
    layOut();
}

KZColorPanel::~KZColorPanel() = default;

void KZColorPanel::awakeFromNib(const platform::ColorList* crayons)
{
    // With a crayon list the fixed swatches are built from it and crayonKeys; without one the list
    // starts empty and ends up holding only the clear colour.
    auto fixed = std::make_shared<platform::ColorList>(
        crayons ? NSColorListCustom::initWithColorList(*crayons, crayonKeys()) : platform::ColorList(QString()));
    // Inserting at index 0 puts the clear colour in the first swatch, and first in the search
    // nameForColor makes.
    fixed->insertColor(QColor(0, 0, 0, 0), kClearColorKey, 0);
    m_systemColorsMatrix->setFrontMagnitude(true);
    m_systemColorsMatrix->setColorList(fixed);

    // The user list starts empty on every construction, and its matrix reads it from the end so
    // the newest pick comes first.
    m_userColorsMatrix->setFrontMagnitude(false);
    m_userColorsMatrix->setColorList(std::make_shared<platform::ColorList>(QString()));

    const auto crayon = [crayons](const QString& key, Qt::GlobalColor fallback) {
        const std::optional<QColor> color = crayons ? crayons->colorWithKey(key) : std::nullopt;
        // A missing list and a missing key both fall back, so the buttons start black and white
        // even without crayons.
        return color.value_or(QColor(fallback));
    };
    m_colorButton1->setColor(crayon(QStringLiteral("Licorice"), Qt::black));
    m_colorButton2->setColor(crayon(QStringLiteral("Snow"), Qt::white));
    // The first button starts on and active; nothing is pushed into the shared colour panel or
    // announced here.
    m_colorButton1->setState(platform::ButtonCell::On);
    m_colorButton2->setState(platform::ButtonCell::Off);
    m_activeColorButton = m_colorButton1;
}

void KZColorPanel::layOut()
{
    // With the constants, step is 20: the buttons sit at x 2 and 44, the swatches start at x 88,
    // the user row at y 44 below the two system rows, and the edit button at x 290.
    const int step = kSwatchSide + kSwatchSpacing;
    m_colorButton1->setGeometry(2, 4, kButtonSide, kButtonSide);
    m_colorButton2->setGeometry(4 + kButtonSide, 4, kButtonSide, kButtonSide);
    const int swatchesLeft = 8 + 2 * kButtonSide;
    m_systemColorsMatrix->setGeometry(QRect(QPoint(swatchesLeft, 2), m_systemColorsMatrix->sizeHint()));
    m_userColorsMatrix->setGeometry(
        QRect(QPoint(swatchesLeft, 2 + kSystemRows * step + 2), m_userColorsMatrix->sizeHint()));
    const int linkLeft = swatchesLeft + kSwatchColumns * step + 2;
    m_editColorButton->setGeometry(linkLeft, 4, kButtonSide, kButtonSide);
    // In the room under the two colours, as wide as both.
    m_swapColorsButton->setGeometry(2, 6 + kButtonSide, 2 + 2 * kButtonSide, kSwapButtonHeight);
}

QSize KZColorPanel::sizeHint() const
{
    const int step = kSwatchSide + kSwatchSpacing;
    // Width 8 + 80 + 200 + 2 + 40 + 2 = 332 and height 2 + 60 + 2 + 2 = 66: the buttons, swatch
    // columns and edit button across, the three swatch rows down.
    return QSize(8 + 2 * kButtonSide + kSwatchColumns * step + 2 + kButtonSide + 2,
                 2 + (kSystemRows + kUserRows) * step + 2 + 2);
}

QColor KZColorPanel::firstColor() const
{
    // The QPointer reads null once the button is destroyed, which gives an invalid colour.
    return m_colorButton1 ? m_colorButton1->color() : QColor();
}

QColor KZColorPanel::secondColor() const
{
    return m_colorButton2 ? m_colorButton2->color() : QColor();
}

void KZColorPanel::setFirstColor(const QColor& color)
{
    // Rejecting an equal colour keeps a repeated set from announcing a change nobody made; the
    // announcement carries the active button's colour, which may be the other button's.
    if (!color.isValid() || !m_colorButton1 || NSColorCompare::isEqualToColor(color, m_colorButton1->color()))
        return;
    m_colorButton1->setColor(color);
    didChangedColor();
}

void KZColorPanel::setSecondColor(const QColor& color)
{
    if (!color.isValid() || !m_colorButton2 || NSColorCompare::isEqualToColor(color, m_colorButton2->color()))
        return;
    m_colorButton2->setColor(color);
    didChangedColor();
}

QColor KZColorPanel::selectedColor() const
{
    return m_activeColorButton ? m_activeColorButton->color() : QColor();
}

void KZColorPanel::setSelectedColor(const QColor& color)
{
    if (!m_activeColorButton || !color.isValid() || NSColorCompare::isEqualToColor(color, selectedColor()))
        return;
    m_activeColorButton->setColor(color);
    didChangedColor();
}

void KZColorPanel::selectedColor(QObject* sender)
{
    auto* matrix = qobject_cast<KZColorMatrix*>(sender);
    const QColor chosen = matrix ? matrix->selectedColor() : QColor();
    // A sender that is not a matrix, no selection, and an uncoloured swatch all come through as
    // white.
    setSelectedColor(chosen.isValid() ? chosen : QColor(Qt::white));
}

void KZColorPanel::activeColorButton(QObject* sender)
{
    auto* button = qobject_cast<KZColorButton*>(sender);
    if (!button || (button != m_colorButton1 && button != m_colorButton2))
        return;
    // Switching both off before turning the sender on makes the two separate buttons act as a pair
    // with exactly one on.
    m_colorButton1->setState(platform::ButtonCell::Off);
    m_colorButton2->setState(platform::ButtonCell::Off);
    button->setState(platform::ButtonCell::On);
    m_activeColorButton = button;
    // Announcing here puts the newly active button's colour into the shared panel.
    didChangedColor();
}

void KZColorPanel::editColor(QObject*)
{
    platform::ColorPanel& panel = platform::ColorPanel::shared();
    // The same button shows and hides the shared panel; a shown panel is closed without taking any
    // colour from it.
    if (panel.isVisible()) {
        panel.close();
        return;
    }
    panel.setColor(selectedColor());
    panel.orderFront();
}

void KZColorPanel::changeColor(QObject*)
{
    receiveColorChangeDelay();
}

void KZColorPanel::receiveColorChangeDelay()
{
    const QColor picked = platform::ColorPanel::shared().color();
    // The shared panel announces its own colour: the active button takes it
    // without announcing it a second time.
    if (m_activeColorButton && picked.isValid() && !NSColorCompare::isEqualToColor(picked, selectedColor()))
        m_activeColorButton->setColor(picked);
    // Only colours absent from the fixed list join the user swatches, even when the pick equals
    // the current colour; appendColor drops an invalid pick and moves a repeat into the first user
    // swatch.
    const std::shared_ptr<platform::ColorList> fixed =
        m_systemColorsMatrix ? m_systemColorsMatrix->colorList() : nullptr;
    if (m_userColorsMatrix && !(fixed && NSColorListCustom::containsColor(*fixed, picked)))
        m_userColorsMatrix->appendColor(picked);
}

void KZColorPanel::didChangedColor()
{
    platform::ColorPanel& panel = platform::ColorPanel::shared();
    // The shared panel gets the active button's colour, which need not be the one just changed.
    panel.setColor(selectedColor());
    // Our colour panel takes a colour silently; the toolbox controller
    // re-reads the colours from this group when it hears of the change.
    platform::NotificationCenter::defaultCenter().post(platform::ColorPanel::colorDidChangeNotification(), &panel);
}

QString KZColorPanel::nameForColor(const QColor& color) const
{
    if (!color.isValid())
        return QString();
    if (m_systemColorsMatrix) {
        if (const std::shared_ptr<platform::ColorList> fixed = m_systemColorsMatrix->colorList()) {
            // Keys are searched in list order with the clear key first, so a colour equal to the
            // clear one is named "Transparent" through spokenKey; a colour matching no fixed
            // swatch is described by KZColorWords::name.
            for (const QString& key : fixed->allKeys()) {
                if (NSColorCompare::isEqualToColor(*fixed->colorWithKey(key), color))
                    return KZColorMatrix::spokenKey(key);
            }
        }
    }
    return KZColorWords::name(color);
}
