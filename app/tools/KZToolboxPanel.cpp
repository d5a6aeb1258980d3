/*
 * Builds the ribbon's toolbox: seven titled groups, each a fixed-height controls view that
 * makeGroup wraps in a KZOrbStyleToolPanelItem and m_toolPanel lays out. Controls send string
 * action names that the constructor registers with platform::Responder, and those handlers pass
 * choices to the KZToolboxController. The other way, the controller's observed properties drive
 * showCurrentTool and the other show methods, with signals blocked so that showing a value does
 * not send it back. A zero-interval timer refits the groups one event-loop turn after a resize.
 * Every tool label given a control is collected in m_reachable.
 */
#include "KZToolboxPanel.h"

#include "SWActionNames.h"
#include "KZColorButton.h"
#include "KZColorMatrix.h"
#include "KZColorPanel.h"
#include "KZTexturalButton.h"
#include "KZDabBrushListButton.h"
#include "KZDabBrushListView.h"
#include "KZMenu.h"
#include "KZMenuItem.h"
#include "KZOrbStyleToolPanelItem.h"
#include "KZPopupButtonAdv.h"
#include "KZRibbonIcons.h"
#include "KZShapeKinds.h"
#include "KZShapePanelItem.h"
#include "KZTexturalButton.h"
#include "KZTexturalScroller.h"
#include "KZTexturalSegmentedControl.h"
#include "KZThinButton.h"
#include "KZToolNames.h"
#include "KZToolboxController.h"
#include "KZValidatableButton.h"
#include "SWMatrix.h"

#include "platform/appkit/TargetAction.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>

namespace {
// These names are both the controls' actions and the keys registered in the constructor, so both
// sides must use the same string.
const QString kChangePaintTool = QStringLiteral("changePaintTool:");
const QString kChangeShapeTool = QStringLiteral("changeShapeTool:");
const QString kChangeBrushTool = QStringLiteral("changeBrushTool:");
const QString kChangeSelectionTool = QStringLiteral("changeSelectionTool:");
const QString kChangeSelectionTransparency = QStringLiteral("changeSelectionTransparency:");
const QString kFlipColors = QStringLiteral("flipColors:");
// Both the brush group's title and the brush tool's label, which showCurrentTool compares against.
const QString kBrushes = QStringLiteral("Brushes");
// Group height less the title strip above the controls.
constexpr int kControlsHeight = KZToolboxPanel::kGroupHeight - KZOrbStyleToolPanelItem::kTitleHeight;

// Unparented; makeGroup sets the height again and hands the view to its group.
QWidget* controlsView(int width)
{
    auto* view = new QWidget;
    view->setGeometry(0, 0, width, kControlsHeight);
    return view;
}

// A ribbon button that sends its action up the responder chain to the
// document (paste, crop...).
KZTexturalButton* commandButton(KZTexturalButton* button, const QString& title, const QString& icon,
                                const QString& action, const QString& description)
{
    button->setTitle(title);
    button->setImage(KZRibbonIcons::image(icon));
    button->setAction(action);
    button->setAccessibleDescription(description);
    return button;
}
} // namespace

// Actions are registered first and the groups built next; the controller is hooked up last,
// because its observers and initial values write into controls such as m_lineWidth that must
// already exist. Without a controller the tool lists are empty and nothing is observed.
KZToolboxPanel::KZToolboxPanel(KZToolboxController* controller, const QStringList& registryLabels,
                               KZDabBrushListView* brushList, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_brushList(brushList)
{
    setObjectName(QStringLiteral("ToolboxPanel"));
    setFixedHeight(kGroupHeight);
    // Single-shot with no interval: several resizes in one turn of the event loop lead to one
    // sizeToFit.
    m_fitTimer.setSingleShot(true);
    m_fitTimer.setInterval(0);
    connect(&m_fitTimer, &QTimer::timeout, this, [this] { m_toolPanel.sizeToFit(); });

    // The sender's tag is its row, 0 or 1, and the segment is the column; a row with nothing
    // selected sends nothing.
    platform::Responder::addAction(kChangePaintTool, [this](QObject* sender) {
        auto* row = qobject_cast<KZTexturalSegmentedControl*>(sender);
        if (row && m_controller && row->selectedSegment() >= 0)
            m_controller->changePaintTool(row->tag(), row->selectedSegment());
    });
    // The shapes matrix and the More Tools matrix both send this; chooseCell passes on the
    // selected cell's title.
    platform::Responder::addAction(kChangeShapeTool, [this](QObject* sender) {
        if (auto* matrix = qobject_cast<SWMatrix*>(sender))
            chooseCell(matrix);
    });
    // The item's tag is its index into the controller's selectionTools().
    platform::Responder::addAction(kChangeSelectionTool, [this](QObject* sender) {
        auto* item = qobject_cast<platform::MenuItem*>(sender);
        if (item && m_controller)
            m_controller->changeSelectionTool(item->tag());
    });
    platform::Responder::addAction(kChangeBrushTool, [this](QObject*) {
        if (m_controller)
            m_controller->changeBrushTool();
    });
    platform::Responder::addAction(kChangeSelectionTransparency, [this](QObject*) {
        if (m_controller)
            m_controller->changeSelectionTransparency();
    });
    platform::Responder::addAction(kFlipColors, [this](QObject*) {
        if (m_controller)
            m_controller->flipColors();
    });

    m_paste = makeGroup(new KZOrbStyleToolPanelItem, QStringLiteral("Paste"), buildPaste(), QStringLiteral("big_paste"));
    m_image = makeGroup(new KZOrbStyleToolPanelItem, QStringLiteral("Image"), buildImage(registryLabels),
                        QStringLiteral("big_image"));
    m_tools = makeGroup(new KZOrbStyleToolPanelItem, QStringLiteral("Tools"), buildTools(registryLabels),
                        QStringLiteral("big_tools"));
    m_brushes = makeGroup(new KZOrbStyleToolPanelItem, kBrushes, buildBrushes(brushList), QStringLiteral("big_brushes"));
    // Assigned before buildShapes runs, since that hands its matrix and scroll view to m_shapes;
    // makeGroup's return is not needed here.
    m_shapes = new KZShapePanelItem;
    makeGroup(m_shapes, QStringLiteral("Shapes"), buildShapes(registryLabels), QStringLiteral("big_shapes"));
    m_size = makeGroup(new KZOrbStyleToolPanelItem, QStringLiteral("Size"), buildSize(), QStringLiteral("big_size"));
    m_colors = makeGroup(new KZOrbStyleToolPanelItem, QStringLiteral("Colors"), buildColors(),
                         QStringLiteral("big_colors"));
    // These keep their controls at any width.
    for (KZOrbStyleToolPanelItem* item : {m_tools, m_size, m_colors, m_brushes})
        item->setAvailableModes({KZOrbStyleToolPanelItem::kNormal});

    m_toolPanel.setDelegate(this);
    // Fitted to no width at all, the groups take their narrowest
    // arrangement, which the window must leave room for.
    // The width the window asks for is that of the priorities' narrowest
    // arrangement; given less, groups collapse beyond their modes.
    resize(0, kGroupHeight);
    // Collapse beyond modes is off only for this fit, so the recorded width is the narrowest one
    // the groups reach through their own modes.
    m_toolPanel.setCollapsesBeyondModes(false);
    m_toolPanel.sizeToFit();
    m_smallestWidth = m_toolPanel.laidOutSize();
    m_toolPanel.setCollapsesBeyondModes(true);
    // At a width of one point the groups stay as narrow as that: they are
    // already laid out for it, and are fitted again as the panel gets its
    // real width.
    resize(qMax(width(), 1), kGroupHeight);
    // Records the starting width as the panel's last laid-out size.
    m_toolPanel.setLastSize(width());

    // Without a controller no observers are added and no current state is shown.
    if (!controller)
        return;
    controller->setView(this);
    controller->setToolPanel(&m_toolPanel);
    controller->addObserver(this, KZToolboxController::kCurrentTool,
                            [this](const QVariant& v) { showCurrentTool(v.toString()); });
    controller->addObserver(this, KZToolboxController::kLineWidth, [this](const QVariant& v) {
        // Blocked so the spin box's valueChanged handler does not send the value back to the
        // controller.
        const QSignalBlocker block(m_lineWidth);
        m_lineWidth->setValue(int(v.toLongLong()));
    });
    controller->addObserver(this, KZToolboxController::kFillStyle, [this](const QVariant& v) {
        const QSignalBlocker blockFill(m_fill);
        const QSignalBlocker blockStroke(m_stroke);
        // Fill style is a bit set: FillBit checks Filled and StrokeBit checks Outlined,
        // independently.
        m_fill->setChecked(v.toInt() & KZToolboxController::FillBit);
        m_stroke->setChecked(v.toInt() & KZToolboxController::StrokeBit);
    });
    // The switch shows the setting whoever changed it.
    controller->addObserver(this, KZToolboxController::kSelectionTransparency, [this](const QVariant& v) {
        showSelectionTransparency(v.toBool());
    });
    // The observers cover later changes; the current values are shown here directly.
    showSelectionTransparency(controller->selectionTransparency());
    controller->setColorPanel(m_colorPanel);
    showCurrentTool(controller->currentTool());
    {
        const QSignalBlocker block(m_lineWidth);
        m_lineWidth->setValue(int(controller->lineWidth()));
        const QSignalBlocker blockFill(m_fill);
        const QSignalBlocker blockStroke(m_stroke);
        m_fill->setChecked(controller->fillStyle() & KZToolboxController::FillBit);
        m_stroke->setChecked(controller->fillStyle() & KZToolboxController::StrokeBit);
    }
}

// Stops a pending fit and removes the observers, then clears the controller's references only if
// they still point at this panel's objects.
KZToolboxPanel::~KZToolboxPanel()
{
    m_fitTimer.stop();
    if (m_brushList)
        m_brushList->selectedItemProperty().removeObserver(this);
    if (m_controller) {
        m_controller->removeObserver(this);
        if (m_controller->toolPanel() == &m_toolPanel)
            m_controller->setToolPanel(nullptr);
        if (m_controller->colorPanel() == m_colorPanel)
            m_controller->setColorPanel(nullptr);
    }
    m_toolPanel.setDelegate(nullptr);
    // The groups go before the views they lent to this one.
    for (KZOrbStyleToolPanelItem* item : allItems())
        delete item;
}

// The seven groups in ribbon order; preferredWidth sums them in this order.
QList<KZOrbStyleToolPanelItem*> KZToolboxPanel::allItems() const
{
    return {m_paste, m_image, m_tools, m_brushes, m_shapes, m_size, m_colors};
}

// The priority comes from the group's title and its current mode; a null item gets 0.
qint32 KZToolboxPanel::itemPriority(KZOrbStyleToolPanelItem* item) const
{
    return item ? KZToolboxController::itemPriority(item->title(), item->mode()) : 0;
}

// Sums each group's normal width plus one separator per group; the shapes group gives its
// normalSize instead of its view's width. Groups of 112, 140 and 136 would give 388 plus three
// separators.
int KZToolboxPanel::preferredWidth() const
{
    int width = 0;
    for (KZOrbStyleToolPanelItem* item : allItems()) {
        if (item && item->normalView())
            width += (item == m_shapes ? m_shapes->normalSize().width() : item->normalView()->width())
                     + KZOrbStyleToolPanel::kSeparatorWidth;
    }
    return width;
}

void KZToolboxPanel::sizeToFitSoon()
{
    m_fitTimer.start();
}

void KZToolboxPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sizeToFitSoon();
}

// Names the controls "controls:" plus the title, forces their height, hands them to the item, then
// gives the item's view the full group height; returns the item so the caller can keep it.
KZOrbStyleToolPanelItem* KZToolboxPanel::makeGroup(KZOrbStyleToolPanelItem* item, const QString& title,
                                                   QWidget* controls, const QString& icon)
{
    item->setTitle(title);
    controls->setObjectName(QStringLiteral("controls:") + title);
    controls->resize(controls->width(), kControlsHeight);
    item->awakeFromNib(controls);
    if (item->view())
        item->view()->resize(item->view()->width(), kGroupHeight);
    item->orderInView(nullptr);
    item->setImage(KZRibbonIcons::image(icon));
    return item;
}

// A tall Paste button on the left, with Cut and Copy stacked in the 52-wide column beside it,
// inside 112 points.
QWidget* KZToolboxPanel::buildPaste()
{
    QWidget* view = controlsView(112);
    auto* paste = new KZThinButton(QStringLiteral("btn_color"), KZTexturalButtonCell::Momentary, view);
    commandButton(paste, tr("Paste"), QStringLiteral("paste"), SWActionNames::kPaste,
                  tr("Pastes the picture on the clipboard"));
    paste->setImagePosition(platform::ButtonCell::ImageAbove);
    paste->setTextVerticalPosition(46.0);
    paste->setImageVerticalPosition(4.0);
    paste->setGeometry(4, 2, 48, 64);
    auto* cut = new KZValidatableButton(QStringLiteral("btn_color"), KZTexturalButtonCell::Momentary, view);
    commandButton(cut, tr("Cut"), QStringLiteral("cut"), SWActionNames::kCut, tr("Cuts the selection"));
    cut->setImagePosition(platform::ButtonCell::ImageLeft);
    cut->setGeometry(56, 6, 52, 26);
    auto* copy = new KZValidatableButton(QStringLiteral("btn_color"), KZTexturalButtonCell::Momentary, view);
    commandButton(copy, tr("Copy"), QStringLiteral("copy"), SWActionNames::kCopy, tr("Copies the selection"));
    copy->setImagePosition(platform::ButtonCell::ImageLeft);
    copy->setGeometry(56, 36, 52, 26);
    return view;
}

// Columns are the label count over rows, rounded up, and at least 1: five labels in two rows give
// three columns and one empty cell. Cell index i is at row i / columns and column i % columns, so
// index 4 is row 1, column 1. The maker reads locals by reference, so it can only be used while
// the matrix is being built.
SWMatrix* KZToolboxPanel::makeCellMatrix(const QStringList& labels, int rows, const QString& iconPrefix,
                                         QWidget* parent)
{
    const int columns = std::max<int>(1, int((labels.size() + rows - 1) / rows));
    int next = 0;
    auto* matrix = new SWMatrix(
        platform::Matrix::RadioMode,
        [&next, &labels, &iconPrefix] {
            auto cell = std::make_unique<KZTexturalButtonCell>();
            // An index past the labels gives an empty label, so that cell gets no image and is
            // disabled.
            const QString label = labels.value(next++);
            cell->setIdentifier(QStringLiteral("btn_color"));
            cell->constructWithCustomControlType(KZTexturalButtonCell::OnOff);
            cell->setTitle(label);
            cell->setImagePosition(platform::ButtonCell::ImageOnly);
            if (!label.isEmpty()) {
                const QString name = iconPrefix.isEmpty() ? KZRibbonIcons::toolIconName(label) : iconPrefix + label;
                cell->setImage(KZRibbonIcons::image(name));
            }
            cell->setEnabled(!label.isEmpty());
            return cell;
        },
        rows, columns, parent);
    // An empty selection lets showCurrentTool clear the matrix when the current tool is elsewhere.
    matrix->setAllowsEmptySelection(true);
    matrix->setCellSize(QSizeF(kCellSide, kCellSide));
    matrix->setIntercellSpacing(QSizeF(1, 1));
    matrix->setTarget(this);
    matrix->setAction(kChangeShapeTool);
    matrix->resize(matrix->sizeHint());
    // A cell's title stays the tool's label, which is what a click chooses;
    // people read and hear the tool's name.
    for (int index = 0; index < labels.size(); ++index) {
        const QString& label = labels.at(index);
        if (label.isEmpty())
            continue;
        m_reachable << label;
        matrix->setAccessibleNameForCell(KZToolNames::nameForLabel(label), index / columns, index % columns);
        matrix->setAccessibleDescriptionForCell(tr("Chooses the %1 tool").arg(KZToolNames::nameForLabel(label)),
                                                index / columns, index % columns);
    }
    return matrix;
}

// The selection button splits into a 46-high action part over a 17-high drop part; the
// transparency switch and Crop sit beside it.
QWidget* KZToolboxPanel::buildImage(const QStringList& registryLabels)
{
    QWidget* view = controlsView(140);
    m_selectionListButton = new KZPopupButtonAdv(QStringLiteral("selection_popupbutton_adv"), view);
    m_selectionListButton->setObjectName(QStringLiteral("selectionListButton"));
    m_selectionListButton->setGeometry(4, 2, 52, 64);
    m_selectionActionPart =
        new KZTexturalButton(QStringLiteral("btn_brush"), KZTexturalButtonCell::OnOff, m_selectionListButton);
    m_selectionActionPart->setImagePosition(platform::ButtonCell::ImageOnly);
    m_selectionActionPart->setAccessibleDescription(tr("Selects part of the picture with the tool it shows"));
    m_selectionActionPart->setCheckable(true);
    m_selectionActionPart->setGeometry(0, 0, 52, 46);
    auto* dropPart = new KZTexturalButton(QStringLiteral("btn_color_adv"), KZTexturalButtonCell::Momentary,
                                          m_selectionListButton);
    dropPart->setTitle(QStringLiteral("\u25BE"));
    dropPart->setAccessibleName(tr("Choose Selection Tool"));
    dropPart->setAccessibleDescription(tr("Shows the selection tools"));
    dropPart->setToolTip(tr("Choose Selection Tool"));
    dropPart->setGeometry(0, 47, 52, 17);
    m_selectionListButton->setActionButton(m_selectionActionPart);
    m_selectionListButton->setPopupButton(dropPart);

    // The vector selection tools, by tag; a menu item sends its action when
    // the button passes its state on, a choice in the menu only marks it.
    QList<QAction*> items;
    // A tag stays the tool's index in selectionTools() even when an earlier tool is skipped, so
    // the controller gets the index it expects; icons and descriptions past the list give empty
    // values.
    const QStringList tools = m_controller ? m_controller->selectionTools() : QStringList();
    static const QStringList icons = {QStringLiteral("sel_rectangle"), QStringLiteral("sel_free")};
    const QStringList descriptions = {tr("Selects a rectangle of the picture"),
                                      tr("Selects the part of the picture inside a loop you draw")};
    for (int tag = 0; tag < tools.size(); ++tag) {
        if (!registryLabels.contains(tools.at(tag)))
            continue;
        // Chosen by its tag; its text is for people.
        auto* item = new KZMenuItem(KZToolNames::nameForLabel(tools.at(tag)), kChangeSelectionTool);
        item->setTag(tag);
        item->setImage(KZRibbonIcons::image(icons.value(tag)));
        item->setStatusTip(descriptions.value(tag));
        item->setToolTip(descriptions.value(tag));
        item->setTarget(this);
        items << item;
        m_reachable << tools.at(tag);
    }
    // The items are made before the menu exists, then handed to it as their parent.
    m_selectionMenu = new KZMenu(tr("Selection"), items, m_selectionListButton);
    for (QAction* item : items)
        item->setParent(m_selectionMenu);
    // The action part bears the name of the tool it chooses.
    auto showName = [this] {
        auto* item = dynamic_cast<KZMenuItem*>(m_selectionMenu->selectedItem());
        m_selectionActionPart->setTitle(item ? item->text() : QString());
        m_selectionActionPart->setToolTip(item ? item->text() : QString());
    };
    // Runs on each selection change and once now, so the action part starts with the current
    // item's name.
    connect(m_selectionMenu, &KZMenu::selectedItemChanged, m_selectionActionPart, showName);
    showName();
    m_selectionListButton->setContainer(m_selectionMenu);
    m_selectionListButton->awakeFromNib();

    // Beside the selections, the switch that has them leave out the back
    // colour.
    m_transparencyButton = new KZTexturalButton(QStringLiteral("btn_color"), KZTexturalButtonCell::OnOff, view);
    m_transparencyButton->setTitle(tr("Transparent Selection"));
    m_transparencyButton->setImage(KZRibbonIcons::image(QStringLiteral("sel_transparent")));
    m_transparencyButton->setImagePosition(platform::ButtonCell::ImageOnly);
    m_transparencyButton->setAccessibleDescription(tr("Selections leave out the back colour"));
    m_transparencyButton->setToolTip(tr("Transparent Selection"));
    m_transparencyButton->setCheckable(true);
    m_transparencyButton->setTarget(this);
    m_transparencyButton->setAction(kChangeSelectionTransparency);

    auto* crop = new KZThinButton(QStringLiteral("btn_color"), KZTexturalButtonCell::Momentary, view);
    commandButton(crop, tr("Crop"), QStringLiteral("big_image"), SWActionNames::kCrop,
                  tr("Crops the picture to the selection"));
    crop->setImagePosition(platform::ButtonCell::ImageAbove);
    crop->setTextVerticalPosition(46.0);
    crop->setImageVerticalPosition(4.0);
    crop->setGeometry(60, 2, 44, 64);
    // Placed after Crop, which ends at x 104.
    m_transparencyButton->setGeometry(108, 4, 28, 28);
    return view;
}

QStringList KZToolboxPanel::rasterSelectionToolLabels()
{
    // SWSelectionTool and KZArbitrarySelectionTool.
    return {QStringLiteral("Rectangle Selection"), QStringLiteral("Arbitrary Selection")};
}

// Two rows of three segments take the first six paint tools in order: index 4 is row 1, segment 1,
// and a missing tool leaves an empty segment. The registry's other tools go into a two-row matrix
// beside them.
QWidget* KZToolboxPanel::buildTools(const QStringList& registryLabels)
{
    QWidget* view = controlsView(136);
    const QStringList paint = m_controller ? m_controller->paintTools() : QStringList();
    for (int rowTag = 0; rowTag < 2; ++rowTag) {
        auto* row = new KZTexturalSegmentedControl(QStringLiteral("tools_seg"), view);
        row->setObjectName(QStringLiteral("toolsSegments%1").arg(rowTag));
        row->setTag(rowTag);
        row->setTrackingMode(platform::SegmentedCell::SelectOne);
        row->setSegmentCount(3);
        for (int segment = 0; segment < 3; ++segment) {
            const QString label = paint.value(rowTag * 3 + segment);
            row->setLabel(label, segment);
            row->setImage(KZRibbonIcons::image(KZRibbonIcons::toolIconName(label)), segment);
            if (label.isEmpty())
                continue;
            m_reachable << label;
            // The label is what the row chooses; people read the name.
            const QString name = KZToolNames::nameForLabel(label);
            row->setAccessibleNameForSegment(name, segment);
            row->setAccessibleDescriptionForSegment(tr("Chooses the %1 tool").arg(name), segment);
            row->setToolTipForSegment(name, segment);
        }
        row->setAccessibleName(tr("Paint Tools %1").arg(rowTag + 1));
        row->setGeometry(6, 4 + rowTag * 32, 96, 28);
        row->setEqualWidthForEachSegment();
        row->setTarget(this);
        row->setAction(kChangePaintTool);
        (rowTag == 0 ? m_row0 : m_row1) = row;
    }
    // The tools that have no place of their own (the bomb, the zoom, and
    // whatever the registry may add) get a cell beside the rows. The
    // pixel-grid selections stay in the registry but get no control: the
    // Image group's selections do that job, and they are the ones the
    // editing commands work on.
    QStringList notHere = paint + KZShapeKinds::labels();
    // Line, Curve, Ellipse and the brush have controls in other groups.
    notHere << kBrushes << QStringLiteral("Line") << QStringLiteral("Curve") << QStringLiteral("Ellipse");
    notHere << rasterSelectionToolLabels();
    if (m_controller)
        notHere << m_controller->selectionTools();
    QStringList others;
    for (const QString& label : registryLabels) {
        if (!notHere.contains(label))
            others << label;
    }
    m_toolMatrix = makeCellMatrix(others, 2, QString(), view);
    m_toolMatrix->setAccessibleName(tr("More Tools"));
    m_toolMatrix->move(108, 6);
    // The view grows to the matrix's right edge plus a 7-point border.
    view->resize(m_toolMatrix->geometry().right() + 7, view->height());
    return view;
}

// An action part that chooses the brush tool and a drop part that opens the brush list.
QWidget* KZToolboxPanel::buildBrushes(KZDabBrushListView* brushList)
{
    QWidget* view = controlsView(68);
    m_brushListButton = new KZPopupButtonAdv(QStringLiteral("brushes_popupbutton_adv"), view);
    m_brushListButton->setObjectName(QStringLiteral("brushListButton"));
    m_brushListButton->setGeometry(4, 2, 60, 64);
    m_brushActionPart = new KZTexturalButton(QStringLiteral("btn_brush"), KZTexturalButtonCell::OnOff, m_brushListButton);
    m_brushActionPart->setTitle(kBrushes);
    m_brushActionPart->setAccessibleDescription(tr("Paints with the brush chosen below"));
    m_brushActionPart->setImagePosition(platform::ButtonCell::ImageOnly);
    // Shows as chosen while the brush tool is the current tool.
    m_brushActionPart->setCheckable(true);
    m_brushActionPart->setToolTip(KZToolNames::nameForLabel(kBrushes));
    m_brushActionPart->setGeometry(0, 0, 60, 46);
    auto* dropPart = new KZTexturalButton(QStringLiteral("btn_color_adv"), KZTexturalButtonCell::Momentary,
                                          m_brushListButton);
    dropPart->setTitle(QStringLiteral("\u25BE"));
    dropPart->setAccessibleName(tr("Choose Brush"));
    dropPart->setAccessibleDescription(tr("Shows the brush chooser"));
    dropPart->setToolTip(tr("Choose Brush"));
    dropPart->setGeometry(0, 47, 60, 17);
    m_brushListButton->setActionButton(m_brushActionPart);
    m_brushListButton->setPopupButton(dropPart);
    if (brushList) {
        // Lives in the pop-up from the first time it is raised; until then
        // it waits, hidden, with the button.
        brushList->hide();
        // Parented to the button, which uses it as its pop-up container.
        brushList->setParent(m_brushListButton);
        brushList->hide();
        m_brushListButton->setContainer(brushList);
        // A brush chosen in code (the first one, when the document starts)
        // is not announced as a choice, which would choose the brush tool
        // too; the button shows it all the same.
        brushList->selectedItemProperty().observe(this, [this](KZDabBrushListButton*, KZDabBrushListButton* item) {
            // Skips a null item and one the button already shows, so repeated announcements do
            // nothing.
            if (!m_brushListButton || !item || m_brushListButton->selectedItem() == item)
                return;
            m_brushListButton->setSelectedItem(item);
            m_brushListButton->setImage(item->image());
        });
    }
    // A click on the action part sends changeBrushTool to the registered handler.
    m_brushListButton->setClickTarget(this);
    m_brushListButton->setClickSelector(kChangeBrushTool);
    m_brushListButton->awakeFromNib();
    m_reachable << kBrushes;
    return view;
}

// Line, Curve and Ellipse come first, then the shape kinds, each only if the registry has it.
QWidget* KZToolboxPanel::buildShapes(const QStringList& registryLabels)
{
    QStringList labels;
    for (const QString& label : {QStringLiteral("Line"), QStringLiteral("Curve"), QStringLiteral("Ellipse")}) {
        if (registryLabels.contains(label))
            labels << label;
    }
    const QStringList kinds = KZShapeKinds::labels();
    for (const QString& label : kinds) {
        if (registryLabels.contains(label))
            labels << label;
    }
    auto* scroll = new QScrollArea;
    // The kit's own scroller, dark like the ribbon around it (the
    // toolkit's bar is light, and shows a full track with nothing to
    // scroll).
    const QString scrollerIdentifier = QStringLiteral("%1_kz_scroller_shapes").arg(quint64(quintptr(this)));
    scroll->setObjectName(scrollerIdentifier);
    scroll->setVerticalScrollBar(new KZTexturalScroller(Qt::Vertical, scrollerIdentifier));
    scroll->setFrameShape(QFrame::NoFrame);
    // The shapes inside take the keyboard; the scroll view around them is
    // no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    // Shapes draw from their own outlines; the other cells from the tool icons.
    QStringList iconNames;
    // Built without a parent; setWidget puts it inside the scroll area.
    m_shapeMatrix = makeCellMatrix(labels, kShapeRows, QString(), nullptr);
    int index = 0;
    // Shape kinds take outline images; Line, Curve and Ellipse keep their tool icons. cells() is
    // walked in the same order as the labels.
    for (platform::ButtonCell* cell : m_shapeMatrix->cells()) {
        const QString label = labels.value(index++);
        if (kinds.contains(label))
            cell->setImage(KZRibbonIcons::image(QStringLiteral("shape_") + label));
    }
    m_shapeMatrix->setAccessibleName(tr("Shape Tools"));
    m_shapeMatrix->setAccessibleDescription(tr("Draws a shape"));
    scroll->setWidget(m_shapeMatrix);
    // Room for the matrix, a 4-point gap and the scroller; the controls view adds 8 more.
    const int width = m_shapeMatrix->width() + 4 + scroll->verticalScrollBar()->sizeHint().width();
    QWidget* view = controlsView(width + 8);
    scroll->setParent(view);
    scroll->setGeometry(4, 4, width, kControlsHeight - 6);
    m_shapes->setShapeMatrix(m_shapeMatrix);
    m_shapes->setScrollView(scroll);
    return view;
}

QWidget* KZToolboxPanel::buildSize()
{
    QWidget* view = controlsView(92);
    m_lineWidth = new QSpinBox(view);
    m_lineWidth->setObjectName(QStringLiteral("lineWidth"));
    m_lineWidth->setAccessibleName(tr("Size"));
    m_lineWidth->setAccessibleDescription(tr("The line width, in pixels"));
    m_lineWidth->setToolTip(tr("Size"));
    m_lineWidth->setRange(1, 99);
    m_lineWidth->setFocusPolicy(Qt::StrongFocus);
    m_lineWidth->setGeometry(8, 4, 76, 24);
    // Only a value different from the controller's is sent, so an echo of the controller's own
    // value does not loop.
    connect(m_lineWidth, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_controller && m_controller->lineWidth() != value)
            m_controller->changeLineSize(value);
    });
    m_fill = new QCheckBox(tr("Filled"), view);
    m_fill->setAccessibleDescription(tr("Shapes are filled with the back colour"));
    m_fill->setFocusPolicy(Qt::TabFocus);
    m_fill->setGeometry(8, 30, 80, 18);
    connect(m_fill, &QCheckBox::toggled, this, [this](bool on) {
        if (m_controller)
            m_controller->changeFill(on);
    });
    m_stroke = new QCheckBox(tr("Outlined"), view);
    m_stroke->setAccessibleDescription(tr("Shapes are outlined with the front colour"));
    m_stroke->setFocusPolicy(Qt::TabFocus);
    m_stroke->setGeometry(8, 48, 80, 18);
    connect(m_stroke, &QCheckBox::toggled, this, [this](bool on) {
        if (m_controller)
            m_controller->changeStroke(on);
    });
    for (QCheckBox* box : {m_fill, m_stroke}) {
        box->setToolTip(box->text());
        QPalette white = box->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        box->setPalette(white);
    }
    return view;
}

// The colour panel is centred vertically and never taller than the controls area.
QWidget* KZToolboxPanel::buildColors()
{
    m_colorPanel = new KZColorPanel;
    const QSize size = m_colorPanel->sizeHint();
    QWidget* view = controlsView(size.width() + 8);
    m_colorPanel->setParent(view);
    m_colorPanel->setGeometry(4, std::max(0, (kControlsHeight - size.height()) / 2), size.width(),
                              std::min(size.height(), kControlsHeight));
    if (KZTexturalButton* swap = m_colorPanel->swapColorsButton())
        swap->setTarget(this);
    return view;
}

// The cell's title is the tool label the controller expects; nothing happens without a selected
// cell or a controller.
void KZToolboxPanel::chooseCell(SWMatrix* matrix)
{
    platform::ButtonCell* cell = matrix ? matrix->selectedCell() : nullptr;
    if (!cell || !m_controller)
        return;
    const QString title = cell->title();
    m_controller->changeShapeTool(title);
}

// A paint tool at index 4 selects segment 1 of row 1 and clears row 0. The matrices look for a
// cell titled with the label and turn all cells off when none matches. The selection button is on
// when the label is one of selectionTools(), and the brush part when it is the brush label.
void KZToolboxPanel::showCurrentTool(const QString& label)
{
    const QStringList paint = m_controller ? m_controller->paintTools() : QStringList();
    const int paintIndex = int(paint.indexOf(label));
    for (int rowTag = 0; rowTag < 2; ++rowTag) {
        KZTexturalSegmentedControl* row = toolsSegments(rowTag);
        if (!row)
            continue;
        if (paintIndex >= 0 && paintIndex / 3 == rowTag) {
            row->setSelectedSegment(paintIndex % 3);
        } else if (row->selectedSegment() >= 0) {
            row->setSelected(false, row->selectedSegment());
        }
        row->update();
    }
    for (SWMatrix* matrix : {m_toolMatrix, m_shapeMatrix}) {
        if (!matrix)
            continue;
        bool found = false;
        for (int r = 0; r < matrix->numberOfRows() && !found; ++r) {
            for (int c = 0; c < matrix->numberOfColumns() && !found; ++c) {
                platform::ButtonCell* cell = matrix->cellAt(r, c);
                if (cell && !label.isEmpty() && cell->title() == label) {
                    matrix->selectCell(r, c);
                    found = true;
                }
            }
        }
        if (!found) {
            matrix->deselectAllCells();
            for (platform::ButtonCell* cell : matrix->cells())
                cell->setState(platform::ButtonCell::Off);
            matrix->update();
        }
    }
    if (m_selectionListButton && m_controller) {
        // The button shows the chosen selection tool and is on while it is
        // current; the item's own choice coming back changes nothing.
        const int tag = int(m_controller->selectionTools().indexOf(label));
        if (tag >= 0)
            m_selectionListButton->selectItemAtIndex(tag);
        m_selectionListButton->setState(tag >= 0 ? 1 : 0);
        // Only the current tool's item is marked in the menu.
        for (QAction* action : m_selectionMenu->actions()) {
            if (auto* item = qobject_cast<KZMenuItem*>(action))
                item->setActive(tag >= 0 && item == m_selectionMenu->selectedItem());
        }
        m_selectionActionPart->setChecked(tag >= 0);
    }
    if (m_brushActionPart) {
        const bool brushes = label == kBrushes;
        m_brushActionPart->setChecked(brushes);
        m_brushListButton->setState(brushes ? 1 : 0);
    }
}


// Sets both the cell state and the checked state so the switch draws and reports the same setting.
void KZToolboxPanel::showSelectionTransparency(bool on)
{
    if (!m_transparencyButton)
        return;
    m_transparencyButton->setState(on ? platform::ButtonCell::On : platform::ButtonCell::Off);
    m_transparencyButton->setChecked(on);
}
