/*
 * Builds the ribbon's View panel from two groups, each wrapped in a KZOrbStyleToolPanelItem: Scale
 * holds three zoom buttons and Show holds two check boxes. The constructor creates the controls
 * and items, then awakeFromNib styles them and makes this object the delegate of m_panel.
 * Afterwards every resize of m_view reaches the event filter, which refits the panel. itemPriority
 * gives the panel a number for each group and mode pair.
 */
#include "KZViewPanelController.h"

#include "SWActionNames.h"
#include "KZOrbStyleToolPanelItem.h"
#include "KZRibbonIcons.h"
#include "KZThinButton.h"
#include "KZThinButtonCell.h"

#include "platform/appkit/TargetAction.h"

#include <QCheckBox>
#include <QEvent>
#include <QHash>
#include <QWidget>

namespace {
constexpr int kGroupHeight = 84;
// The controls take the group height less the item's title strip, so controls and title together
// fill the 84 pixels.
constexpr int kViewControlsHeight = kGroupHeight - KZOrbStyleToolPanelItem::kTitleHeight;

// Places a 64 by 64 button at x, 2 pixels from the top. The callers use x = 4, 72 and 140, leaving
// 4 pixels between buttons; the last one ends at 204, inside the 208-wide scale area.
KZThinButton* zoomButton(QWidget* parent, const QString& title, const QString& icon, const QString& action,
                         const QString& description, int x)
{
    // Momentary: the button springs back after a click and holds no state.
    auto* button = new KZThinButton(QStringLiteral("btn_color"), KZTexturalButtonCell::Momentary, parent);
    button->setTitle(title);
    button->setImage(KZRibbonIcons::image(icon));
    button->setImagePosition(platform::ButtonCell::ImageAbove);
    button->setAction(action);
    button->setAccessibleDescription(description);
    button->setToolTip(title);
    button->setGeometry(x, 2, 64, 64);
    return button;
}
} // namespace

KZViewPanelController::KZViewPanelController(QObject* parent)
    : QObject(parent)
{
    // Created without a parent. The destructor deletes it only if it is still parentless;
    // otherwise whoever adopted it owns it.
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("ViewPanel"));
    m_view->setFixedHeight(kGroupHeight);

    auto* scaleControls = new QWidget;
    scaleControls->setGeometry(0, 0, 208, kViewControlsHeight);
    m_zoomInButton = zoomButton(scaleControls, tr("Zoom In"), QStringLiteral("zoom_in"), SWActionNames::kZoomIn,
                                tr("Shows the picture larger"), 4);
    m_zoomOutButton = zoomButton(scaleControls, tr("Zoom Out"), QStringLiteral("zoom_out"),
                                 SWActionNames::kZoomOut, tr("Shows the picture smaller"), 72);
    m_actualSizeButton = zoomButton(scaleControls, tr("Actual Size"), QStringLiteral("actual_size"),
                                    SWActionNames::kActualSize, tr("Shows the picture at 100%"), 140);
    m_scaleItem = new KZOrbStyleToolPanelItem(this);
    // These untranslated titles are also the first half of the keys that itemPriority looks up.
    m_scaleItem->setTitle(QStringLiteral("Scale"));
    m_scaleItem->awakeFromNib(scaleControls);

    auto* showControls = new QWidget;
    showControls->setGeometry(0, 0, 120, kViewControlsHeight);
    m_showGridCheckBox = new QCheckBox(tr("Show Grid"), showControls);
    m_showGridCheckBox->setAccessibleDescription(tr("Shows or hides the grid over the picture"));
    m_showGridCheckBox->setGeometry(8, 8, 108, 22);
    m_showToolbarCheckBox = new QCheckBox(tr("Show Toolbar"), showControls);
    m_showToolbarCheckBox->setAccessibleDescription(tr("Shows or hides the window toolbar"));
    m_showToolbarCheckBox->setGeometry(8, 34, 108, 22);
    // The boxes send the document's actions; the document sets their states.
    const QList<std::pair<QCheckBox*, QString>> boxes = {
        {m_showGridCheckBox, SWActionNames::kToggleGridShown},
        {m_showToolbarCheckBox, SWActionNames::kToggleToolbarShownAndValidate}};
    for (const auto& [box, action] : boxes) {
        // Reached with Tab like the ribbon's buttons; a click leaves the
        // keyboard where it was.
        box->setFocusPolicy(Qt::TabFocus);
        box->setToolTip(box->text());
        QPalette white = box->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        box->setPalette(white);
        // The click's checked value is ignored. The box only sends the action, and the document
        // sets the check state. The lambda holds its own copies of the pointer and the action
        // name.
        connect(box, &QCheckBox::clicked, this,
                [box = box, action = action] { platform::TargetAction::sendAction(action, nullptr, box, box); });
    }
    m_showItem = new KZOrbStyleToolPanelItem(this);
    m_showItem->setTitle(QStringLiteral("Show"));
    m_showItem->awakeFromNib(showControls);

    // Runs once both items exist: each item's view is stretched to the full group height and keeps
    // its width. An item with no view skips the resize but is still ordered.
    for (KZOrbStyleToolPanelItem* item : {m_scaleItem, m_showItem}) {
        if (item->view())
            item->view()->resize(item->view()->width(), kGroupHeight);
        item->orderInView(nullptr);
    }
    // Must come last, because it uses all three buttons and both items.
    awakeFromNib();
}

KZViewPanelController::~KZViewPanelController()
{
    // The filter and the delegate are removed first, so no resize or panel callback reaches a
    // controller that is being torn down.
    if (m_view)
        m_view->removeEventFilter(this);
    m_panel.setDelegate(nullptr);
    delete m_scaleItem;
    delete m_showItem;
    if (m_view && !m_view->parent())
        delete m_view;
}

void KZViewPanelController::awakeFromNib()
{
    m_view->installEventFilter(this);
    for (KZThinButton* button : {m_zoomInButton, m_zoomOutButton, m_actualSizeButton}) {
        // Inside the 64-pixel button, the image starts at 7 and the title at 36, which keeps the
        // title below the image.
        button->setTextVerticalPosition(36.0);
        button->setImageVerticalPosition(7.0);
    }
    // Scale may shrink to its small mode; Show has only its normal one.
    m_scaleItem->setAvailableModes({KZOrbStyleToolPanelItem::kNormal, KZOrbStyleToolPanelItem::kSmall});
    m_scaleItem->setImage(KZRibbonIcons::image(QStringLiteral("big_colors")));
    m_showItem->setAvailableModes({KZOrbStyleToolPanelItem::kNormal});
    m_showItem->setImage(KZRibbonIcons::image(QStringLiteral("big_advanced")));
    m_panel.setDelegate(this);
    m_panel.sizeToFit();
}

bool KZViewPanelController::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of m_view refit the panel. The event is still passed on, so m_view handles it
    // as usual.
    if (watched == m_view && event->type() == QEvent::Resize)
        didChangedFrame();
    return QObject::eventFilter(watched, event);
}

void KZViewPanelController::didChangedFrame()
{
    m_panel.sizeToFit();
}

void KZViewPanelController::update()
{
    m_panel.update();
}

void KZViewPanelController::dismissPopUpPanel()
{
    m_panel.dismissesPopUp();
}

QList<KZOrbStyleToolPanelItem*> KZViewPanelController::allItems() const
{
    return {m_scaleItem, m_showItem};
}

qint32 KZViewPanelController::itemPriority(KZOrbStyleToolPanelItem* item) const
{
    return item ? itemPriority(item->title(), item->mode()) : 0;
}

// The key is title and mode joined by a dot. Example: "Scale" with "small" gives "Scale.small",
// which is 5; a pair not in the table, such as "Show.small", gives 0, as does a null item.
qint32 KZViewPanelController::itemPriority(const QString& title, const QString& mode)
{
    static const QHash<QString, qint32> table = {
        {QStringLiteral("Scale.normal"), 3},
        {QStringLiteral("Show.normal"), 4},
        {QStringLiteral("Scale.small"), 5},
    };
    return table.value(QStringLiteral("%1.%2").arg(title, mode), 0);
}
