/*
 * Draws a skinned scroll bar. QScrollBar keeps the value and the dragging, the shared
 * KZTexturalScrollerStyle shapes the knob and page areas, and paintEvent draws a slot skin and a
 * knob skin named for this instance. When the identifier starts with "arrow", two
 * KZTexturalButtons are made as well; once the scroller is shown, they move into the enclosing
 * QAbstractScrollArea and sit at its edges, and the scroller's own frame shrinks to lie between
 * them. An optional gap view moves there too. An event filter on that scroll view, together with
 * the scroller's show, resize and move events, keeps these frames in step, and arrow clicks step
 * the view by its bars' single step.
 */
#include "KZTexturalScroller.h"

#include "KZTexturalButton.h"
#include "KZTexturalScrollerStyle.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <utility>

namespace {
// The action name both arrow buttons send, registered with the responder in makeArrowButtons.
const QString kArrowButtonClicked = QStringLiteral("arrowButtonClicked:");

// The size in points of the normal image that a skin of that name finds.
QSizeF normalImageSize(const QString& name)
{
    // A throwaway skin, used only to measure and destroyed on return.
    KZTexturalSkin measure(name);
    const KZImage::Ptr image = measure.currentImage();
    // A skin that finds no image measures as 0 by 0.
    return image ? image->size() : QSizeF(0, 0);
}
} // namespace

const QColor& KZTexturalScroller::slotGroundColor()
{
    // Painted under the slot skin, so any transparent parts of the skin show this grey.
    static const QColor grey(40, 40, 40);
    return grey;
}

KZTexturalScroller::KZTexturalScroller(Qt::Orientation orientation, const QString& identifier, QWidget* parent)
    : QScrollBar(orientation, parent)
    , m_identifier(identifier)
    , m_horizontal(orientation == Qt::Horizontal)
{
    // An empty identifier falls back to a default base name for every skin and button name.
    const QString base = identifier.isEmpty() ? QStringLiteral("kz_scroller") : identifier;
    // Only identifiers starting with "arrow" get arrow buttons; each method that handles the
    // buttons checks this flag.
    m_hasArrowButtons = identifier.startsWith(QLatin1String("arrow"));
    // The widget's address, as a number, goes into every skin and button name, so two scrollers
    // alive at once with the same identifier still name their skins differently.
    const quint64 hash = quint64(quintptr(this));
    if (m_hasArrowButtons)
        makeArrowButtons(base, hash);
    const QString slotWord = m_horizontal ? QStringLiteral("hslot") : QStringLiteral("vslot");
    const QString knobWord = m_horizontal ? QStringLiteral("hknob") : QStringLiteral("vknob");
    // With the default base, a vertical bar and an address value of 1234, %1 takes the number and
    // then %2 and %3 take the base and word: slot_1234_kz_scroller_vslot.
    m_slotSkin = std::make_unique<KZTexturalSkin>(QStringLiteral("slot_%1_%2_%3").arg(hash).arg(base, slotWord),
                                                  KZEdgeInsets::automatic());
    m_knobSkin = std::make_unique<KZTexturalSkin>(QStringLiteral("knob_%1_%2_%3").arg(hash).arg(base, knobWord),
                                                  KZEdgeInsets::automatic());
    m_trackingAreaWrapper = std::make_unique<KZTrackingAreaWrapper>(this, this);
    // The legacy look: no arrows of the style's own, the knob runs the whole
    // length. The style only shapes the parts the toolkit asks for; the
    // drawing is ours. A style sheet would do as well, but it brings the
    // toolkit's whole style-sheet machinery into the first window.
    setStyle(KZTexturalScrollerStyle::shared());
    // Only the thickness is fixed; the length is left to the layout or to setFrame.
    if (m_horizontal)
        setFixedHeight(kScrollerWidth);
    else
        setFixedWidth(kScrollerWidth);
}

KZTexturalScroller::~KZTexturalScroller()
{
    // The watched scroll view may outlive this scroller, so the filter is taken off it.
    if (m_watchedScrollView)
        m_watchedScrollView->removeEventFilter(this);
    m_trackingAreaWrapper.reset();
    // The buttons may live in the scroll view by now.
    delete m_upArrowButton.data();
    delete m_downArrowButton.data();
}

void KZTexturalScroller::makeArrowButtons(const QString& base, quint64 hash)
{
    // The up word names the up or left button and the down word the down or right one, matching
    // the accessible names set below.
    const QString upWord = m_horizontal ? QStringLiteral("hbutton1") : QStringLiteral("vbutton1");
    const QString downWord = m_horizontal ? QStringLiteral("hbutton2") : QStringLiteral("vbutton2");
    const QString upIdentifier = QStringLiteral("%1_%2_%3").arg(hash).arg(base, upWord);
    const QString downIdentifier = QStringLiteral("%1_%2_%3").arg(hash).arg(base, downWord);
    // Uncut skins under a name of their own find the buttons' images
    // through the fallback of skin names.
    m_upSize = normalImageSize(QStringLiteral("temp_up_") + upIdentifier);
    m_downSize = normalImageSize(QStringLiteral("temp_down_") + downIdentifier);
    // Both buttons send this action with the scroller as target, and the handler tells them apart
    // by sender.
    platform::Responder::addAction(kArrowButtonClicked, [this](QObject* sender) { arrowButtonClicked(sender); });
    // Created as children of the scroller; moveAuxiliaryViewsIntoScrollView reparents them into
    // the scroll view later.
    m_upArrowButton = new KZTexturalButton(upIdentifier, KZTexturalButtonCell::Momentary, this);
    m_downArrowButton = new KZTexturalButton(downIdentifier, KZTexturalButtonCell::Momentary, this);
    for (KZTexturalButton* button : {m_upArrowButton.data(), m_downArrowButton.data()}) {
        button->setTarget(this);
        button->setAction(kArrowButtonClicked);
    }
    m_upArrowButton->setAccessibleName(m_horizontal ? tr("Scroll left") : tr("Scroll up"));
    m_downArrowButton->setAccessibleName(m_horizontal ? tr("Scroll right") : tr("Scroll down"));
}

QSize KZTexturalScroller::sizeHint() const
{
    // Only the thickness matters here; the length of 100 is just a preference.
    return m_horizontal ? QSize(100, kScrollerWidth) : QSize(kScrollerWidth, 100);
}

// Walks up through the parents rather than checking only the direct one, and stops at the first
// window, so a scroll area in an enclosing window is not picked.
QAbstractScrollArea* KZTexturalScroller::scrollView() const
{
    // A scroll view keeps its scrollers in containers of its own.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up))
            return area;
        if (up->isWindow())
            break;
    }
    return nullptr;
}

void KZTexturalScroller::setBottomRightGapView(QWidget* view)
{
    // Before the scroller is shown, the view is only recorded, and showEvent moves it in later.
    m_gapView = view;
    if (isVisible())
        moveAuxiliaryViewsIntoScrollView();
    updateFrames();
}

void KZTexturalScroller::moveAuxiliaryViewsIntoScrollView()
{
    QAbstractScrollArea* area = scrollView();
    if (!area)
        return;
    if (m_hasArrowButtons) {
        for (KZTexturalButton* button : {m_upArrowButton.data(), m_downArrowButton.data()}) {
            // Reparents only when needed, so later calls leave buttons that are already in place
            // untouched.
            if (button && button->parentWidget() != area) {
                // setParent hides a widget, hence the explicit show.
                button->setParent(area);
                button->show();
            }
        }
    }
    if (m_gapView && m_gapView->parentWidget() != area) {
        m_gapView->setParent(area);
        m_gapView->show();
    }
    // Moves the filter when the scroller ends up in a different scroll view, so one view at a time
    // is watched.
    if (m_watchedScrollView != area) {
        if (m_watchedScrollView)
            m_watchedScrollView->removeEventFilter(this);
        // The buttons and the gap view follow the scroll view's size.
        area->installEventFilter(this);
        m_watchedScrollView = area;
    }
}

bool KZTexturalScroller::eventFilter(QObject* watched, QEvent* event)
{
    // On a resize of the watched view, the scroller is fitted between the arrows again, then the
    // buttons and the gap view are placed at the new edges.
    if (watched == m_watchedScrollView && event->type() == QEvent::Resize) {
        keepFrameBetweenArrows();
        updateFrames();
    }
    return QScrollBar::eventFilter(watched, event);
}

void KZTexturalScroller::setPatchBottomShrink(bool shrink)
{
    m_patchBottomShrink = shrink;
    update();
}

QRect KZTexturalScroller::knobRect() const
{
    // Asks the style for the knob, the same rectangle that hit testing and dragging use.
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect knob = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // When enabledPatch() holds, the knob's height drops by fetchScrollerWidth(), clamped at 0;
    // for example, a knob 60 high and a width of 15 give 45.
    if (enabledPatch())
        knob.setHeight(std::max(0, knob.height() - fetchScrollerWidth()));
    return knob;
}

QRectF KZTexturalScroller::slotRect() const
{
    QRectF slot(rect());
    // Only while the buttons sit in a scroll view does the slot give up kArrowOverlap at each end,
    // where the buttons cover it.
    if (m_hasArrowButtons && scrollView()) {
        if (m_horizontal)
            slot.adjust(kArrowOverlap, 0, -kArrowOverlap, 0);
        else
            slot.adjust(0, kArrowOverlap, 0, -kArrowOverlap);
    }
    return slot;
}

// Keeps the proposed cross-axis placement and sets the span along the axis from the scroll view's
// size; for a vertical bar with 15-point buttons in a view 200 high, y is 15 - kArrowOverlap and
// the height is 170 + 2·kArrowOverlap.
QRect KZTexturalScroller::frameBetweenArrows(const QRect& proposed, const QSize& scrollViewSize) const
{
    QRect frame = proposed;
    if (m_horizontal) {
        const int x = int(m_upSize.width()) - kArrowOverlap;
        frame.setX(x);
        frame.setWidth(scrollViewSize.width() - x - (int(m_downSize.width()) - kArrowOverlap));
    } else {
        const int y = int(m_upSize.height()) - kArrowOverlap;
        frame.setY(y);
        frame.setHeight(scrollViewSize.height() - y - (int(m_downSize.height()) - kArrowOverlap));
    }
    return frame;
}

void KZTexturalScroller::setFrame(const QRect& frame)
{
    QAbstractScrollArea* area = scrollView();
    const bool between = m_hasArrowButtons && area;
    // Without arrows or a scroll view, the frame is used as given.
    QRect target = between ? frameBetweenArrows(frame, area->size()) : frame;
    // Frames are in scroll-view coordinates; when the parent is a container inside the view, the
    // top-left is mapped into the parent's coordinates.
    if (area && parentWidget() != area)
        target.moveTopLeft(parentWidget()->mapFrom(area, target.topLeft()));
    // m_placing marks this setGeometry as the scroller's own, so the resize and move events it
    // triggers skip keepFrameBetweenArrows instead of recursing; the previous value is restored to
    // allow nesting.
    const bool wasPlacing = std::exchange(m_placing, true);
    setGeometry(target);
    m_placing = wasPlacing;
    updateFrames();
}

void KZTexturalScroller::keepFrameBetweenArrows()
{
    QAbstractScrollArea* area = scrollView();
    if (m_placing || !m_hasArrowButtons || !area || !parentWidget())
        return;
    // The current frame in scroll-view coordinates, the space frameBetweenArrows works in.
    const QRect inArea(parentWidget()->mapTo(area, geometry().topLeft()), size());
    // Places the frame again only when the span differs; otherwise it just refreshes the buttons
    // and the gap view.
    if (frameBetweenArrows(inArea, area->size()) != inArea)
        setFrame(inArea);
    else
        updateFrames();
}

// Views that are not yet children of the scroll view are left where they are.
void KZTexturalScroller::updateFrames()
{
    QAbstractScrollArea* area = scrollView();
    if (!area)
        return;
    const int sw = area->width();
    const int sh = area->height();
    if (m_upArrowButton && m_upArrowButton->parentWidget() == area) {
        const QSize up = m_upSize.toSize();
        // Horizontal bars put the up button in the bottom-left corner and vertical bars put it in
        // the top-right corner; in a 300 by 200 view, a 15 by 15 horizontal up button goes to (0,
        // 185).
        m_upArrowButton->setGeometry(m_horizontal ? QRect(QPoint(0, sh - up.height()), up)
                                                  : QRect(QPoint(sw - up.width(), 0), up));
        // Raised so they sit above the view's other children.
        m_upArrowButton->raise();
    }
    if (m_downArrowButton && m_downArrowButton->parentWidget() == area) {
        const QSize down = m_downSize.toSize();
        m_downArrowButton->setGeometry(QRect(QPoint(sw - down.width(), sh - down.height()), down));
        m_downArrowButton->raise();
    }
    if (m_gapView && m_gapView->parentWidget() == area && parentWidget()) {
        const QRect frame(parentWidget()->mapTo(area, geometry().topLeft()), size());
        // The gap view runs from the scroller's right edge to the view's right edge, at the
        // scroller's height; a frame at x 0 and 285 wide in a 300-wide view gives a gap view 15
        // wide at x 285.
        const int x = frame.x() + frame.width();
        m_gapView->setGeometry(x, frame.y(), area->width() - x, frame.height());
        m_gapView->raise();
    }
}

void KZTexturalScroller::arrowButtonClicked(QObject* sender)
{
    QAbstractScrollArea* area = scrollView();
    if (!m_hasArrowButtons || !area || !sender)
        return;
    // Steps come from the scroll view's own bars, so an arrow moves one line step along its axis.
    const int h = area->horizontalScrollBar()->singleStep();
    const int v = area->verticalScrollBar()->singleStep();
    int sign = 0;
    // A sender other than the two buttons leaves the sign at 0, and the method returns without
    // scrolling.
    if (sender == m_upArrowButton)
        sign = -1;
    else if (sender == m_downArrowButton)
        sign = 1;
    const int dx = m_horizontal ? sign * h : 0;
    const int dy = m_horizontal ? 0 : sign * v;
    if (dx == 0 && dy == 0)
        return;
    scroll(area, dx, dy);
}

void KZTexturalScroller::scroll(QAbstractScrollArea* scrollView, int dx, int dy)
{
    if (!scrollView)
        return;
    // The scroll bars keep the visible rectangle inside the document.
    QScrollBar* horizontal = scrollView->horizontalScrollBar();
    QScrollBar* vertical = scrollView->verticalScrollBar();
    horizontal->setValue(horizontal->value() + dx);
    vertical->setValue(vertical->value() + dy);
}

void KZTexturalScroller::mouseEntered(QEvent*)
{
    // The knob's hover look follows the tracking area's enter and exit events.
    m_knobSkin->changeState(KZMultiStateTexture::Hover);
    update();
}

void KZTexturalScroller::mouseExited(QEvent*)
{
    m_knobSkin->changeState(KZMultiStateTexture::Normal);
    update();
}

void KZTexturalScroller::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_hasArrowButtons) {
        if (QAbstractScrollArea* area = scrollView(); area && area->autoFillBackground())
            painter.fillRect(rect(), area->palette().color(area->backgroundRole()));
    }
    const QRectF slot = slotRect();
    painter.fillRect(slot, slotGroundColor());
    m_slotSkin->drawWithFrame(painter, slot, this);
    // No knob when the range is empty, as when the content fits the view.
    if (maximum() > minimum())
        m_knobSkin->drawWithFrame(painter, QRectF(knobRect()), this);
}

void KZTexturalScroller::showEvent(QShowEvent* event)
{
    QScrollBar::showEvent(event);
    // The order matters: the views must be in the scroll view before the frame is fitted between
    // the arrows and before updateFrames places them.
    moveAuxiliaryViewsIntoScrollView();
    keepFrameBetweenArrows();
    updateFrames();
    m_trackingAreaWrapper->addTrackingArea();
}

void KZTexturalScroller::resizeEvent(QResizeEvent* event)
{
    QScrollBar::resizeEvent(event);
    m_trackingAreaWrapper->addTrackingArea();
    // Both resize and move fit the frame again, because whatever places the scroller may move it
    // back over the arrows.
    keepFrameBetweenArrows();
}

void KZTexturalScroller::moveEvent(QMoveEvent* event)
{
    QScrollBar::moveEvent(event);
    keepFrameBetweenArrows();
}
