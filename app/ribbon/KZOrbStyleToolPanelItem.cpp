/*
 * Builds one ribbon group's widgets and moves it between display modes. The constructor makes the
 * title label, a canvas holding a content view, the pop-up and the drop-down button;
 * awakeFromNib() then keeps the loaded controls as the normal view and makes the holder view the
 * ribbon places. shrink() and enlarge() step through the mode list and call switchToMode(), and
 * orderInView() reparents either the controls (above the title, inside the canvas) or the
 * drop-down button into the holder. collapse() and restore() show the button outside the list and
 * put the earlier mode back.
 */
#include "KZOrbStyleToolPanelItem.h"

#include "KZPopupPanel.h"
#include "KZTexturalView.h"
#include "KZThinButton.h"

#include "platform/appkit/ButtonCell.h"
#include "platform/appkit/Updatable.h"

#include <QApplication>
#include <QLabel>

namespace {
// The drop-down button's title: the group's title over a small arrow.
QString dropDownTitle(const QString& title)
{
    return QStringLiteral("%1 \n\u25BE").arg(title);
}
} // namespace

KZOrbStyleToolPanelItem::KZOrbStyleToolPanelItem(QObject* parent)
    : QObject(parent)
{
    buildUserInterface();
}

KZOrbStyleToolPanelItem::~KZOrbStyleToolPanelItem()
{
    delete m_popupPanel;
    // Whatever no host took is still ours.
    delete m_view;
    // Each delete goes through a QPointer: a widget already destroyed with a parent deleted just
    // before reads as null, so deleting it again does nothing.
    delete m_normalView;
    delete m_droplistButton;
    delete m_canvas;
}

void KZOrbStyleToolPanelItem::buildUserInterface()
{
    m_textField = new QLabel;
    m_textField->setObjectName(QStringLiteral("groupTitle"));
    QFont small = m_textField->font();
    small.setPixelSize(11);
    m_textField->setFont(small);
    QPalette palette = m_textField->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_textField->setPalette(palette);
    m_textField->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_textField->setAutoFillBackground(false);
    m_textField->setGeometry(0, 0, 100, 0);

    // The canvas carries the controls and the title together; orderInView() hangs it in the
    // group's view and orderInDropDownButton() takes it out again.
    m_canvas = new QWidget;
    m_canvas->setGeometry(0, 0, 100, 100);
    m_contentView = new QWidget(m_canvas);
    m_contentView->setGeometry(0, 0, 100, 100);
    m_textField->setParent(m_canvas);

    m_popupPanel = new KZPopupPanel;

    m_droplistButton = new KZThinButton(QStringLiteral("%1_btn_color_adv").arg(quint64(quintptr(this))),
                                        KZTexturalButtonCell::Momentary);
    m_droplistButton->setImagePosition(platform::ButtonCell::ImageAbove);
    m_droplistButton->setBezelStyle(platform::ButtonCell::BezelTexturedSquare);
    m_droplistButton->setBordered(true);
    QFont buttonFont = m_droplistButton->font();
    buttonFont.setPixelSize(11);
    m_droplistButton->setFont(buttonFont);
    connect(m_droplistButton, &QAbstractButton::clicked, this, [this] { raisePanel(m_droplistButton); });

    // Listed largest first; compact is absent, so by default a group goes straight from its
    // controls to the button.
    m_availableModes = {kNormal, kSmall};
}

void KZOrbStyleToolPanelItem::awakeFromNib(QWidget* loadedView)
{
    m_normalView = loadedView;
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("group:") + m_title);
    if (loadedView) {
        // The holder starts at the loaded view's geometry; orderInView() later reads its height to
        // place the controls and the title.
        m_view->setGeometry(loadedView->geometry());
        // A view that is only a holder has nothing to say to a screen reader.
        loadedView->setParent(nullptr);
    }
    m_textField->setText(m_title);
    // m_mode is still empty here, so the switch to the first mode is not refused as a no-op.
    if (!m_availableModes.isEmpty())
        switchToMode(m_availableModes.first());
}

void KZOrbStyleToolPanelItem::setTitle(const QString& title)
{
    m_title = title;
    if (m_textField) {
        m_textField->setText(title);
        // A caption, not a control: its name must not shadow the controls
        // that bear the same words (the Brushes tool, the Size field).
        m_textField->setAccessibleName(tr("%1 group").arg(title));
    }
    if (m_view)
        m_view->setObjectName(QStringLiteral("group:") + title);
    if (m_droplistButton) {
        m_droplistButton->setTitle(dropDownTitle(title));
        // Found by the group's name, whatever the arrow below it.
        m_droplistButton->setAccessibleName(title);
        m_droplistButton->setAccessibleDescription(tr("Shows the %1 group").arg(title));
    }
}

QImage KZOrbStyleToolPanelItem::image() const
{
    return m_droplistButton ? m_droplistButton->image() : QImage();
}

void KZOrbStyleToolPanelItem::setImage(const QImage& image)
{
    if (m_droplistButton)
        m_droplistButton->setImage(image);
}

void KZOrbStyleToolPanelItem::setAvailableModes(const QStringList& modes)
{
    m_availableModes = modes;
    // The collapsed flag is dropped so shrink() and enlarge() act again; if the group already
    // shows the first mode, the switch below refuses and nothing moves.
    m_collapsed = false;
    if (!modes.isEmpty())
        switchToMode(modes.first());
}

QString KZOrbStyleToolPanelItem::smallerMode(const QString& mode) const
{
    // With modes {normal, compact, small}: "normal" gives "compact", "small" gives an empty
    // string, which switchToMode() refuses, so shrink() returns false; a mode not in the list,
    // such as the empty one before the first switch, gives the first entry.
    const qsizetype index = m_availableModes.indexOf(mode);
    if (index < 0)
        return m_availableModes.value(0);
    return index + 1 < m_availableModes.size() ? m_availableModes.at(index + 1) : QString();
}

QString KZOrbStyleToolPanelItem::largerMode(const QString& mode) const
{
    const qsizetype index = m_availableModes.indexOf(mode);
    return index > 0 ? m_availableModes.at(index - 1) : QString();
}

bool KZOrbStyleToolPanelItem::shrink()
{
    return !m_collapsed && switchToMode(smallerMode(m_mode));
}

bool KZOrbStyleToolPanelItem::enlarge()
{
    return !m_collapsed && switchToMode(largerMode(m_mode));
}

bool KZOrbStyleToolPanelItem::collapse()
{
    // The mode is set by hand below, not through switchToMode(), so the button shows even when
    // "small" is missing from the list.
    if (m_collapsed || m_mode == kSmall || !m_normalView || !m_droplistButton)
        return false;
    const QString before = m_mode;
    if (!orderInView(m_droplistButton))
        return false;
    m_modeBeforeCollapse = before;
    m_mode = kSmall;
    m_collapsed = true;
    return true;
}

bool KZOrbStyleToolPanelItem::restore()
{
    if (!m_collapsed)
        return false;
    m_collapsed = false;
    // m_mode is "small" now, so any earlier mode passes the no-op check; if the first listed mode
    // is "small" too, both switches are refused and the group stays collapsed.
    if (switchToMode(m_modeBeforeCollapse))
        return true;
    // The mode it had is gone from the list: the first one there is.
    if (switchToMode(m_availableModes.value(0)))
        return true;
    m_collapsed = true;
    return false;
}

bool KZOrbStyleToolPanelItem::switchToMode(const QString& mode)
{
    return switchToModeAsBase(mode);
}

bool KZOrbStyleToolPanelItem::switchToModeAsBase(const QString& mode)
{
    if (mode.isEmpty() || !m_availableModes.contains(mode) || mode == m_mode)
        return false;
    QWidget* view = nullptr;
    // Only these three names map to a view; any other listed name, "median" included, is refused.
    if (mode == kSmall)
        view = m_droplistButton;
    else if (mode == kCompact || mode == kNormal)
        view = m_normalView;
    else
        return false;
    if (!orderInView(view))
        return false;
    m_mode = mode;
    return true;
}

bool KZOrbStyleToolPanelItem::orderInView(QWidget* view)
{
    // A null view re-places whatever is shown: the panel calls this after giving the holder the
    // host's height, so the controls and title follow the new height.
    if (!view)
        view = m_currentView;
    if (!view || !m_view)
        return false;
    if (view == m_droplistButton)
        return orderInDropDownButton();
    // Leaving the pop-up: the controls come home.
    if (m_popupPanel && m_popupPanel->isVisible())
        m_popupPanel->dismisses(this);
    if (m_currentView && m_currentView != view)
        m_currentView->setParent(nullptr);
    view->setParent(nullptr);
    const int height = m_view->height();
    view->move(0, 0);
    // The group takes the controls' width and keeps its height; at height 90 the content is 74
    // high and the title sits at y 74, 16 high; below 16 the content is 0 high and the title sits
    // at y 0.
    m_view->resize(view->width(), height);
    m_contentView->setGeometry(0, 0, view->width(), std::max(0, height - kTitleHeight));
    view->setParent(m_contentView);
    view->show();
    m_contentView->show();
    m_textField->show();
    m_currentView = view;
    // Back into the holder, since switching to the button took the canvas out.
    m_canvas->setParent(m_view);
    m_canvas->setGeometry(0, 0, m_view->width(), m_view->height());
    layOutLabel();
    m_canvas->show();
    return true;
}

void KZOrbStyleToolPanelItem::layOutLabel()
{
    const int height = m_view ? m_view->height() : 0;
    m_textField->setGeometry(0, std::max(0, height - kTitleHeight), m_view ? m_view->width() : 0, kTitleHeight);
}

bool KZOrbStyleToolPanelItem::orderInDropDownButton()
{
    if (!m_droplistButton || !m_view)
        return false;
    m_droplistButton->setTitle(dropDownTitle(m_title));
    m_droplistButton->setAccessibleName(m_title);
    m_droplistButton->sizeToFit();
    const int height = m_view->height();
    // With the group 90 high, r is 80 high from y 5; the button lands at y 8, 74 high, and the
    // group's view shrinks to r's size, as wide as the button.
    const QRect r(0, 5, m_droplistButton->width(), height - 10);
    // The controls leave the group; they live in the pop-up from now on.
    if (m_currentView && m_currentView != m_droplistButton)
        m_currentView->setParent(nullptr);
    if (m_canvas)
        m_canvas->setParent(nullptr);
    m_view->resize(r.size());
    m_droplistButton->setParent(m_view);
    m_droplistButton->setGeometry(r.adjusted(0, 3, 0, -3));
    m_droplistButton->show();
    m_currentView = m_droplistButton;
    return true;
}

void KZOrbStyleToolPanelItem::raisePanel(QObject*)
{
    if (!m_popupPanel || !m_normalView)
        return;
    // The controls go to the pop-up only when they hang nowhere or already in the pop-up, that is
    // while the group shows its button.
    if (m_normalView->parent() && m_normalView->parent() != static_cast<QObject*>(m_popupPanel->contentView()))
        return; // the controls show in the ribbon already
    m_popupPanel->raise(m_normalView, m_droplistButton);
}

void KZOrbStyleToolPanelItem::dismissesPopUp()
{
    if (m_popupPanel)
        m_popupPanel->dismisses(this);
}

void KZOrbStyleToolPanelItem::update()
{
    if (!m_normalView)
        return;
    // Only direct children of the controls view are asked; widgets nested deeper are not reached
    // here.
    for (QObject* child : m_normalView->children()) {
        if (auto* updatable = dynamic_cast<platform::Updatable*>(child))
            updatable->performUpdate();
    }
}

qint32 KZOrbStyleToolPanelItem::size() const
{
    return m_view ? qint32(m_view->width()) : 0;
}
