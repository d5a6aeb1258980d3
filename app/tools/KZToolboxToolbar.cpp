/*
 * Builds one toolbar row of captioned items (zoom segments, a row of paint-tool segments, pop-up
 * menus of shape and selection tools, colour wells, a line-width field, and fonts and print
 * buttons) and sends choices to the toolbox controller. Tool choices go through named responder
 * actions that the constructor registers; controls with this toolbar as target call those actions,
 * while controls with no target send their action up the chain. Once the row is laid out, the
 * constructor observes the controller's colours, current tool and line width, so the controls
 * follow changes made anywhere. showCurrentTool derives every tool control's pressed state from
 * one label, and the destructor removes the observers.
 */
#include "KZToolboxToolbar.h"

#include "SWActionNames.h"
#include "KZToolNames.h"

#include "KZRibbonIcons.h"
#include "KZTexturalButton.h"
#include "KZTexturalSegmentedControl.h"
#include "KZToolboxController.h"
#include "KZValidatableButton.h"
#include "SWColorSelector.h"
#include "SWColorWell.h"
#include "SWTool.h"
#include "SWToolbox.h"

#include "platform/appkit/MenuItem.h"
#include "platform/appkit/TargetAction.h"
#include "platform/foundation/NotificationCenter.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Responder action names: each tool control names one as its action and the constructor registers
// a handler under the same string, so both sides must change together.
const QString kChangeToEggsTool = QStringLiteral("changeToEggsTool:");
const QString kChangeToEggsShape = QStringLiteral("changeToEggsShape:");
const QString kSelectionToolAction = QStringLiteral("changeSelectionTool:");
const QString kEggsZoom = QStringLiteral("eggsZoom:");
const QString kBrushToolAction = QStringLiteral("changeBrushTool:");
// The shape tools' places in the registry's class list.
constexpr int kFirstShapeTag = 14;
// Inclusive bound; the loop also stops at the class list's end, so a shorter registry gives fewer
// shape entries, not an out-of-range read.
constexpr int kLastShapeTag = 38;

// An item's label under its view. Drawn rather than a label widget: the
// control above bears the name, and a second object of that name in the
// accessibility tree would stand for it.
class ItemCaption : public QWidget {
public:
    // The caption is one line of a 9-pixel font high, and at least as wide as its text, so the
    // layout cannot narrow it below the text.
    explicit ItemCaption(const QString& text, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
    {
        QFont small = font();
        small.setPixelSize(9);
        setFont(small);
        setFixedHeight(fontMetrics().height());
        setMinimumWidth(fontMetrics().horizontalAdvance(m_text));
    }

protected:
    // Only the text is painted, centred in the whole widget; no background is filled.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};
} // namespace

// These identifiers serve as item captions, as keys of viewForItemIdentifier and as entries of
// defaultItemIdentifiers.
const QString KZToolboxToolbar::kShowFontsItemIdentifier = QStringLiteral("Fonts");
const QString KZToolboxToolbar::kPrintItemIdentifier = QStringLiteral("Print");

// Order matters: the actions are registered before controls name them, and the items are laid out
// before the observers are installed. With a null controller the tool lists are empty and no
// observers are added.
KZToolboxToolbar::KZToolboxToolbar(KZToolboxController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("ToolboxToolbar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(10);

    platform::Responder::addAction(kChangeToEggsTool, [this](QObject* sender) {
        // A sender that is not a segmented control does nothing. The selected segment is an index
        // into the controller's paintTools list, because the segments are built in that order.
        auto* tools = qobject_cast<KZTexturalSegmentedControl*>(sender);
        if (tools && m_controller)
            m_controller->changeToEggsTool(tools->selectedSegment());
    });
    platform::Responder::addAction(kChangeToEggsShape, [this](QObject* sender) {
        // The tag is the shape's place in the registry's class list, set when the menu was built.
        if (auto* item = qobject_cast<platform::MenuItem*>(sender); item && m_controller)
            m_controller->changeToEggsShape(item->tag());
    });
    platform::Responder::addAction(kSelectionToolAction, [this](QObject* sender) {
        // The tag is the item's index in the controller's selectionTools list.
        if (auto* item = qobject_cast<platform::MenuItem*>(sender); item && m_controller)
            m_controller->changeSelectionToolWithTag(item->tag());
    });
    // The sender is ignored: only the brush button names this action.
    platform::Responder::addAction(kBrushToolAction, [this](QObject*) {
        if (m_controller)
            m_controller->changeBrushTool();
    });

    // Zoom: sent up the chain to the document.
    m_zoom = new KZTexturalSegmentedControl(QStringLiteral("tools_seg"));
    m_zoom->setObjectName(QStringLiteral("eggsZoomToolbarItemView"));
    m_zoom->setTrackingMode(platform::SegmentedCell::SelectOne);
    m_zoom->setSegmentCount(2);
    m_zoom->setLabel(tr("Zoom In"), 0);
    m_zoom->setImage(KZRibbonIcons::image(QStringLiteral("zoom_in")), 0);
    m_zoom->setLabel(tr("Zoom Out"), 1);
    m_zoom->setImage(KZRibbonIcons::image(QStringLiteral("zoom_out")), 1);
    m_zoom->setAccessibleName(tr("Zoom"));
    // Two segments at 32 pixels each, the same per-segment width as the tools row.
    m_zoom->setFixedSize(64, 28);
    m_zoom->setEqualWidthForEachSegment();
    m_zoom->setAction(kEggsZoom);

    // Tools: the paint tools in one row.
    const QStringList paint = controller ? controller->paintTools() : QStringList();
    // Segment i stands for paint.at(i). With no controller there are no segments and the width
    // comes out as 0.
    m_tools = new KZTexturalSegmentedControl(QStringLiteral("tools_seg"));
    m_tools->setObjectName(QStringLiteral("eggsToolsToolbarItemView"));
    m_tools->setTrackingMode(platform::SegmentedCell::SelectOne);
    m_tools->setSegmentCount(int(paint.size()));
    for (int segment = 0; segment < paint.size(); ++segment) {
        m_tools->setLabel(paint.at(segment), segment);
        m_tools->setImage(KZRibbonIcons::image(KZRibbonIcons::toolIconName(paint.at(segment))), segment);
        // The label is what the segment chooses; people read the name.
        const QString name = KZToolNames::nameForLabel(paint.at(segment));
        m_tools->setAccessibleNameForSegment(name, segment);
        m_tools->setAccessibleDescriptionForSegment(tr("Chooses the %1 tool").arg(name), segment);
        m_tools->setToolTipForSegment(name, segment);
    }
    m_tools->setAccessibleName(tr("Toolbar Tools"));
    // 32 pixels per segment: with five paint tools the row is 160 by 28.
    m_tools->setFixedSize(32 * int(paint.size()), 28);
    m_tools->setEqualWidthForEachSegment();
    m_tools->setTarget(this);
    m_tools->setAction(kChangeToEggsTool);

    // Shape: the line, the curve and the shapes, by their class's place.
    m_shapeMenu = new QMenu(tr("Shape"), this);
    if (controller) {
        const auto& classes = SWToolbox::toolClassList();
        for (int tag = kFirstShapeTag; tag <= kLastShapeTag && tag < int(classes.size()); ++tag) {
            // Classes without a factory have no tool to describe and get no entry.
            if (!classes[size_t(tag)].make)
                continue;
            // A tool is made only to read its description. That description is the label stored as
            // the entry's data, and showCurrentTool matches the current tool against it.
            const QString label = classes[size_t(tag)].make(controller)->description();
            // Chosen by its tag; its text is for people.
            auto* entry = new platform::MenuItem(KZToolNames::nameForLabel(label), kChangeToEggsShape, {}, m_shapeMenu);
            entry->setData(label);
            entry->setTag(tag);
            entry->setTarget(this);
            const QImage icon = KZRibbonIcons::image(QStringLiteral("shape_") + label);
            // Falls back from the shape-specific icon to the tool's icon; if both are null the
            // entry has no icon.
            const QImage image = icon.isNull() ? KZRibbonIcons::image(KZRibbonIcons::toolIconName(label)) : icon;
            if (!image.isNull())
                entry->setIcon(QIcon(QPixmap::fromImage(KZRibbonIcons::forLightGround(image))));
            m_shapeMenu->addAction(entry);
        }
    }
    m_shapeItem = new QWidget;
    // popUpButton gives the holder a layout and puts the button in it; the holder is the toolbar
    // item.
    m_shapeButton = popUpButton(tr("Shape"), QStringLiteral("big_shapes"), m_shapeMenu, m_shapeItem);

    // Selection: the two selection tools, by tag.
    m_selectionMenu = new QMenu(tr("Selection"), this);
    const QStringList selections = controller ? controller->selectionTools() : QStringList();
    static const QStringList selectionIcons = {QStringLiteral("sel_rectangle"), QStringLiteral("sel_free")};
    for (int tag = 0; tag < selections.size(); ++tag) {
        auto* entry = new platform::MenuItem(KZToolNames::nameForLabel(selections.at(tag)), kSelectionToolAction, {},
                                             m_selectionMenu);
        entry->setTag(tag);
        entry->setTarget(this);
        entry->setIcon(
            QIcon(QPixmap::fromImage(KZRibbonIcons::forLightGround(KZRibbonIcons::image(selectionIcons.value(tag))))));
        m_selectionMenu->addAction(entry);
    }
    m_selectionItem = new QWidget;
    // The button keeps the rectangle icon whichever selection tool is current; only its checked
    // state follows the tool.
    m_selectionButton = popUpButton(tr("Selection"), QStringLiteral("sel_rectangle"), m_selectionMenu, m_selectionItem);

    // Brush: the brush-engine tool (the brushes themselves are chosen in
    // the ribbon's chooser).
    m_brushItem = new QWidget;
    // The brush item is built but not listed in defaultItemIdentifiers, so it never enters the
    // row; viewForItemIdentifier still resolves "Brush" to it.
    auto* brushLayout = new QHBoxLayout(m_brushItem);
    brushLayout->setContentsMargins(0, 0, 0, 0);
    m_brushButton = new KZTexturalButton(QStringLiteral("btn_color"), KZTexturalButtonCell::Momentary, m_brushItem);
    m_brushButton->setTitle(tr("Brush"));
    m_brushButton->setAccessibleName(tr("Brush Tool"));
    m_brushButton->setAccessibleDescription(tr("Paints with the brush chosen in the ribbon"));
    m_brushButton->setImage(KZRibbonIcons::image(QStringLiteral("big_brushes")));
    m_brushButton->setImagePosition(platform::ButtonCell::ImageLeft);
    m_brushButton->setCheckable(true);
    // Size hint plus 8 pixels of padding, 28 high like the other controls.
    m_brushButton->setFixedSize(m_brushButton->sizeHint().width() + 8, 28);
    m_brushButton->setTarget(this);
    m_brushButton->setAction(kBrushToolAction);
    brushLayout->addWidget(m_brushButton);

    // Color: the front and back wells; Size: the line width.
    m_colorSelector = new SWColorSelector;
    m_colorSelector->setObjectName(QStringLiteral("eggsColorSelector"));
    m_colorSelector->setFixedSize(m_colorSelector->sizeHint());
    m_size = new QSpinBox;
    m_size->setObjectName(QStringLiteral("eggsSizeToolbarItemView"));
    m_size->setAccessibleName(tr("Line Width"));
    m_size->setAccessibleDescription(tr("The line width, in pixels"));
    // QSpinBox clamps set values to this range, so a controller width outside 1 to 99 is shown
    // clamped.
    m_size->setRange(1, 99);
    m_size->setFocusPolicy(Qt::StrongFocus);
    connect(m_size, &QSpinBox::valueChanged, this, [this](int value) {
        // Sends only real changes. Values pushed by the controller are set under a signal blocker,
        // so they do not come back through here.
        if (m_controller && m_controller->lineWidth() != value)
            m_controller->setLineWidthDisplay(value);
    });

    // The window's fonts and print items go to the document.
    m_showFontsButton = windowItemButton(tr("Fonts"), QStringLiteral("toolbar_fonts"), SWActionNames::kShowFontPanel,
                                         tr("Shows the fonts panel"));
    m_printButton = windowItemButton(tr("Print"), QStringLiteral("toolbar_print"), SWActionNames::kPrintDocument,
                                     tr("Prints the picture"));

    for (const QString& identifier : defaultItemIdentifiers()) {
        // An empty identifier becomes a stretch that splits the row into a left and a right group;
        // identifiers without a view are skipped.
        if (identifier.isEmpty())
            row->addStretch(1);
        else if (QWidget* control = viewForItemIdentifier(identifier))
            row->addWidget(item(identifier, control));
    }
    // Each item's view stands above its caption: the row is as high as the
    // highest of them needs, or the captions would be squeezed under the
    // views.
    setFixedHeight(std::max(kHeight, row->sizeHint().height()));
    // Made, but not among the toolbar's items: kept by the toolbar so that
    // it goes with it.
    m_brushItem->setParent(this);
    // Parented so the toolbar deletes it, and hidden because no layout holds it.
    m_brushItem->hide();

    // Without a controller the wells and the size field keep their defaults and nothing is
    // observed.
    if (!controller)
        return;
    // The wells follow the colours whoever set them, and announce a change
    // of their own to the controller ("SWColorSet").
    m_colorSelector->frontWell()->showColor(controller->foregroundColor());
    m_colorSelector->backWell()->showColor(controller->backgroundColor());
    // Lets the controller reach these wells; the destructor clears this only while it still points
    // at this toolbar's selector.
    controller->setToolbarColorSelector(m_colorSelector);
    // Quietly: the wells show the colours chosen elsewhere, so that what a
    // well announces later is never an old colour.
    controller->addObserver(this, KZToolboxController::kForegroundColor, [this](const QVariant& v) {
        m_colorSelector->frontWell()->showColor(v.value<QColor>());
        m_colorSelector->update();
    });
    controller->addObserver(this, KZToolboxController::kBackgroundColor, [this](const QVariant& v) {
        m_colorSelector->backWell()->showColor(v.value<QColor>());
        m_colorSelector->update();
    });
    controller->addObserver(this, KZToolboxController::kCurrentTool,
                            [this](const QVariant& v) { showCurrentTool(v.toString()); });
    controller->addObserver(this, KZToolboxController::kLineWidth, [this](const QVariant& v) {
        // Blocks valueChanged so a width coming from the controller is not sent back to it.
        const QSignalBlocker block(m_size);
        m_size->setValue(int(v.toLongLong()));
    });
    {
        // The first value is set the same quiet way, for the same reason.
        const QSignalBlocker block(m_size);
        m_size->setValue(int(controller->lineWidth()));
    }
    // Sets the tool controls' first state; later changes arrive through the kCurrentTool observer.
    showCurrentTool(controller->currentTool());
}

KZToolboxToolbar::~KZToolboxToolbar()
{
    if (m_controller) {
        // Removed first, so no observer lambda can run against this toolbar while it is destroyed.
        m_controller->removeObserver(this);
        // Another toolbar may have registered its own selector since; that one is left alone.
        if (m_controller->toolbarColorSelector() == m_colorSelector)
            m_controller->setToolbarColorSelector(nullptr);
    }
}

QStringList KZToolboxToolbar::defaultItemIdentifiers()
{
    // Left-to-right order of the row; the empty QString marks the stretch.
    return {QStringLiteral("Zoom"),  QStringLiteral("Tools"), QStringLiteral("Shape"), QStringLiteral("Selection"),
            QString(),               QStringLiteral("Color"), QStringLiteral("Size"),  kShowFontsItemIdentifier,
            kPrintItemIdentifier};
}

// Compared one by one; nullptr for an unknown identifier, which the constructor's loop skips.
QWidget* KZToolboxToolbar::viewForItemIdentifier(const QString& identifier) const
{
    if (identifier == QLatin1String("Zoom"))
        return m_zoom;
    if (identifier == QLatin1String("Tools"))
        return m_tools;
    if (identifier == QLatin1String("Shape"))
        return m_shapeItem;
    if (identifier == QLatin1String("Selection"))
        return m_selectionItem;
    if (identifier == QLatin1String("Brush"))
        return m_brushItem;
    if (identifier == QLatin1String("Color"))
        return m_colorSelector;
    if (identifier == QLatin1String("Size"))
        return m_size;
    if (identifier == kShowFontsItemIdentifier)
        return m_showFontsButton;
    if (identifier == kPrintItemIdentifier)
        return m_printButton;
    return nullptr;
}

QWidget* KZToolboxToolbar::item(const QString& label, QWidget* control)
{
    // A toolbar item: its view with the identifier as its label below.
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(control, 0, Qt::AlignHCenter);
    column->addWidget(new ItemCaption(label, holder));
    // Keyed by the caption label, so the same label used twice points at the later holder.
    m_items.insert(label, holder);
    return holder;
}

KZTexturalButton* KZToolboxToolbar::popUpButton(const QString& name, const QString& icon, QMenu* menu,
                                                QWidget* parent)
{
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new KZTexturalButton(QStringLiteral("btn_color"), 1, parent);
    button->setTitle(name + QStringLiteral(" \u25BE"));
    button->setAccessibleName(name);
    button->setAccessibleDescription(tr("Shows the tools to choose from"));
    button->setImage(KZRibbonIcons::image(icon));
    button->setImagePosition(platform::ButtonCell::ImageLeft);
    button->setCheckable(true);
    button->setFixedSize(button->sizeHint().width() + 8, 28);
    layout->addWidget(button);
    // The menu is the context object, so the connection ends when the menu is destroyed.
    connect(button, &QAbstractButton::clicked, menu, [this, button, menu] {
        // The click toggled the button; it shows whether one of its tools
        // is current, whatever the menu ends in.
        showCurrentTool(m_controller ? m_controller->currentTool() : QString());
        // Opens at the button's bottom-left corner, mapped to global coordinates.
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    return button;
}

KZTexturalButton* KZToolboxToolbar::windowItemButton(const QString& name, const QString& icon, const QString& action,
                                                    const QString& description)
{
    // Created without a parent; it is reparented when item() places it in its holder.
    auto* button = new KZValidatableButton(QStringLiteral("btn_color"), KZTexturalButtonCell::Momentary);
    button->setTitle(name);
    button->setAccessibleName(name);
    button->setAccessibleDescription(description);
    button->setImage(KZRibbonIcons::image(icon));
    button->setImagePosition(platform::ButtonCell::ImageOnly);
    button->setFixedSize(32, 28);
    button->setAction(action); // no target: up the chain to the document
    return button;
}

// Example: a label at index 2 of paintTools selects segment 2 and leaves both pop-up buttons and
// the brush button unchecked. A shape label clears the tools row and checks the shape button.
void KZToolboxToolbar::showCurrentTool(const QString& label)
{
    const QStringList paint = m_controller ? m_controller->paintTools() : QStringList();
    const int index = int(paint.indexOf(label));
    if (index >= 0)
        m_tools->setSelectedSegment(index);
    else if (m_tools->selectedSegment() >= 0)
        m_tools->setSelected(false, m_tools->selectedSegment());
    m_tools->update();
    bool shape = false;
    for (QAction* action : m_shapeMenu->actions())
        shape = shape || action->data().toString() == label;
    const bool selection = m_controller && m_controller->selectionTools().contains(label);
    m_shapeButton->setState(shape ? 1 : 0);
    m_shapeButton->setChecked(shape);
    m_selectionButton->setState(selection ? 1 : 0);
    m_selectionButton->setChecked(selection);
    // The brush tool is recognised by this literal label alone.
    const bool brush = label == QLatin1String("Brushes");
    m_brushButton->setState(brush ? 1 : 0);
    m_brushButton->setChecked(brush);
}
