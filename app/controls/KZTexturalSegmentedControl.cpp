/*
 * A segmented control widget that keeps every segment's count, width, label, image and selection
 * in a KZTexturalSegmentedCell; each setter passes the change to that cell and then calls
 * update(). Hover arrives through the tracking-area callbacks and press and release through the
 * widget's own mouse handlers. Both send the cell the index of the segment under the point, worked
 * out from the segment widths. A click counts only when the press and the release fall on the same
 * segment. performClick then applies the tracking mode to the selection and sends the
 * target-action. Accessible names, descriptions and tool tips live in per-segment hashes here, not
 * in the cell. The keyboard helper paints over the cell and sees each key press first.
 */
#include "KZTexturalSegmentedControl.h"

#include "KZAccessibleItemList.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

// Delegates to the full constructor with an empty identifier.
KZTexturalSegmentedControl::KZTexturalSegmentedControl(QWidget* parent)
    : KZTexturalSegmentedControl(QString(), parent)
{
}

KZTexturalSegmentedControl::KZTexturalSegmentedControl(const QString& identifier, QWidget* parent)
    : QWidget(parent)
    , m_cell(std::make_unique<KZTexturalSegmentedCell>())
{
    KZAccessibleItemList::install();
    m_cell->setIdentifier(identifier);
    // Reached with Tab, as the toolkit's own buttons are; a click leaves the
    // keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    // construct runs again from setSegmentCount whenever the count really changes.
    construct();
}

QString KZTexturalSegmentedControl::accessibleDescriptionForSegment(int segment) const
{
    // Once a name or a description has been given for the segment, only the description hash is
    // read. A segment that has only a name therefore gets an empty description instead of
    // repeating its label.
    if (m_accessibleDescriptions.contains(segment) || m_accessibleNames.contains(segment))
        return m_accessibleDescriptions.value(segment);
    return labelForSegment(segment);
}

KZTexturalSegmentedControl::~KZTexturalSegmentedControl()
{
    // The wrapper is dropped first, while the widget is still whole. Its destructor removes the
    // tracking area and clears its receiver pointer to this widget.
    m_trackingAreaWrapper.reset();
}

QRect KZTexturalSegmentedControl::accessiblePartRect(int part) const
{
    // The rectangles are recomputed from the cell for the current widget size on each call; a part
    // outside 0..count-1 gives an empty QRect.
    const QVector<QRectF> rects = m_cell->drawingRects(QSizeF(size()));
    return part >= 0 && part < rects.size() ? rects[part].toAlignedRect() : QRect();
}

void KZTexturalSegmentedControl::construct()
{
    m_cell->setSegmentStyle(1);
    // Replacing the wrapper destroys the old one, which removes its area. While the widget is
    // hidden, no area is added here; showEvent adds it.
    m_trackingAreaWrapper = std::make_unique<KZTrackingAreaWrapper>(this, this);
    if (isVisible())
        m_trackingAreaWrapper->addTrackingArea();
}

void KZTexturalSegmentedControl::setSegmentCount(int count)
{
    const int before = m_cell->segmentCount();
    m_cell->setSegmentCount(count);
    // The tracking area is rebuilt and the layout told about a new size hint only when the cell's
    // count has actually changed. The repaint below happens either way.
    if (m_cell->segmentCount() != before) {
        construct();
        updateGeometry();
    }
    update();
}

void KZTexturalSegmentedControl::setWidth(double width, int segment)
{
    m_cell->setWidth(width, segment);
    update();
}

void KZTexturalSegmentedControl::setLabel(const QString& label, int segment)
{
    m_cell->setLabel(label, segment);
    update();
}

void KZTexturalSegmentedControl::setImage(const QImage& image, int segment)
{
    m_cell->setImage(image, segment);
    update();
}

void KZTexturalSegmentedControl::setSelected(bool selected, int segment)
{
    m_cell->setSelected(selected, segment);
    if (selected) {
        m_cell->setSelectedSegment(segment);
    } else {
        // After a deselect, every segment is scanned. The selected segment becomes -1 only when
        // none is left selected; otherwise it keeps its old value.
        bool any = false;
        for (int i = 0; i < segmentCount(); ++i)
            any = any || m_cell->isSelectedForSegment(i);
        if (!any)
            m_cell->setSelectedSegment(-1);
    }
    update();
}

void KZTexturalSegmentedControl::setSelectedSegment(int segment)
{
    m_cell->setSelectedSegment(segment);
    update();
}

void KZTexturalSegmentedControl::setEqualWidthForEachSegment()
{
    const int count = segmentCount();
    // A count of zero or less returns before the division below.
    if (count < 1)
        return;
    // This uses the widget's current width, so call it after the control has been sized. Example:
    // width 100 with 3 segments gives each = ceil(33.3) = 34; segments 0 and 1 get 34, used is 68,
    // and the last gets 32.
    const int total = width();
    const int each = int(std::ceil(double(total) / count));
    int used = 0;
    for (int i = 0; i < count - 1; ++i) {
        m_cell->setWidth(each, i);
        used += each;
    }
    m_cell->setWidth(total - used, count - 1);
    update();
}

void KZTexturalSegmentedControl::setTextColor(const std::optional<QColor>& color)
{
    m_cell->setTextColor(color);
    update();
}

QVariantMap KZTexturalSegmentedControl::segmentIndexUserInfoForMouseEvent(const QEvent* event) const
{
    if (!event)
        return {};
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // Only these event types reach this line, and each is a QMouseEvent, so the cast matches
        // the event.
        return segmentIndexUserInfoForPoint(static_cast<const QMouseEvent*>(event)->position());
    case QEvent::Enter:
        return segmentIndexUserInfoForPoint(static_cast<const QEnterEvent*>(event)->position());
    default:
        // Leaving says nothing about a segment.
        return {};
    }
}

QVariantMap KZTexturalSegmentedControl::segmentIndexUserInfoForPoint(const QPointF& point) const
{
    // Each segment owns the half-open range (start, start+width]. With widths 40 and 60: x=40
    // gives segment 0, x=40.5 gives segment 1, and x=0 or x=120 gives an empty map. A segment of
    // width 0 owns no point.
    double start = 0;
    for (int i = 0; i < segmentCount(); ++i) {
        const double width = widthForSegment(i);
        if (start < point.x() && point.x() <= start + width)
            return {{KZTexturalSegmentedCell::segmentIndexKey(), i}};
        start += width;
    }
    return {};
}

void KZTexturalSegmentedControl::performClick(int segment)
{
    // An index outside 0..count-1 does nothing and sends no action.
    if (segment < 0 || segment >= segmentCount())
        return;
    switch (trackingMode()) {
    // SelectAny toggles only this segment, Momentary leaves the selection unchanged, and any other
    // mode makes this segment the selected one.
    case platform::SegmentedCell::SelectAny:
        setSelected(!isSelectedForSegment(segment), segment);
        break;
    case platform::SegmentedCell::Momentary:
        break;
    default:
        setSelectedSegment(segment);
        break;
    }
    // The action is sent after the selection has changed, so the target reads the new state.
    m_targetAction.send(this, this);
}

QSize KZTexturalSegmentedControl::sizeHint() const
{
    // The cell's font, when it has one, wins over the widget's font.
    const QFontMetrics metrics(m_cell->font().value_or(font()));
    int width = 0;
    for (int i = 0; i < segmentCount(); ++i) {
        const double explicitWidth = widthForSegment(i);
        // An explicit width is rounded up; otherwise the label's advance plus 16 is used. Example:
        // widths 40.2 and 0, with the second label 30 wide, give 41 + 46 = 87.
        width += explicitWidth > 0 ? int(std::ceil(explicitWidth)) : metrics.horizontalAdvance(labelForSegment(i)) + 16;
    }
    return QSize(width, metrics.height() + 10);
}

void KZTexturalSegmentedControl::mouseEntered(QEvent* event)
{
    // Each hover callback passes the cell the segment index for the event's position, then
    // repaints so the new look shows.
    m_cell->customControlMouseEntered(this, event, segmentIndexUserInfoForMouseEvent(event));
    update();
}

void KZTexturalSegmentedControl::mouseExited(QEvent* event)
{
    m_cell->customControlMouseExited(this, event, segmentIndexUserInfoForMouseEvent(event));
    update();
}

void KZTexturalSegmentedControl::mouseMoved(QMouseEvent* event)
{
    m_cell->customControlMouseMoved(this, event, segmentIndexUserInfoForMouseEvent(event));
    update();
}

bool KZTexturalSegmentedControl::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The segment comes from the cell's segmentAt for the current width, not from
        // segmentIndexUserInfoForPoint.
        const int segment = m_cell->segmentAt(help->pos().x(), width());
        const QString tip = segment >= 0 ? toolTipForSegment(segment) : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Passing the segment's rectangle lets Qt hide the tip once the pointer leaves that
            // segment.
            QToolTip::showText(help->globalPos(), tip, this, accessiblePartRect(segment));
        }
        // True is returned even when there is no tip, so QWidget never shows a tool tip for the
        // whole widget.
        return true;
    }
    return QWidget::event(event);
}

void KZTexturalSegmentedControl::paintEvent(QPaintEvent*)
{
    // The plain control draws no segment of its own: the skins are all.
    QPainter painter(this);
    m_cell->customControlDrawWithFrame(this, painter, QRectF(rect()), {});
    // The keyboard's focus look is painted after the cell, so it sits on top of the skins.
    m_keyboard.paint(painter);
}

void KZTexturalSegmentedControl::keyPressEvent(QKeyEvent* event)
{
    if (!m_keyboard.keyPress(event))
        QWidget::keyPressEvent(event);
}

void KZTexturalSegmentedControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Tab goes on past a control with nothing to choose.
    const Qt::FocusReason reason = event->reason();
    // Skipping ahead happens only for Tab or Backtab, and in the same direction. Focus that
    // arrives any other way stays here.
    if (!m_keyboard.focusIn() && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
        focusNextPrevChild(reason == Qt::TabFocusReason);
}

void KZTexturalSegmentedControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_keyboard.focusOut();
}

void KZTexturalSegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The press position is kept so the release can end the pressed look on the segment where the
    // press began.
    m_tracking = true;
    m_pressPosition = event->position();
    m_cell->customControlMouseDown(this, event, segmentIndexUserInfoForMouseEvent(event));
    update();
    // The segment is -1 when the press falls on no segment; the release then never clicks.
    m_pressedSegment = m_cell->segmentAt(event->position().x(), width());
}

void KZTexturalSegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    // A release is handled only after a left press that this widget tracked; any other release
    // goes to QWidget.
    if (event->button() != Qt::LeftButton || !m_tracking) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_tracking = false;
    const bool inside = rect().contains(event->position().toPoint());
    // The release must be inside the widget and on the pressed segment. Pressed on 1 and released
    // on 2, nothing is clicked.
    if (inside && m_pressedSegment >= 0 && m_cell->segmentAt(event->position().x(), width()) == m_pressedSegment)
        performClick(m_pressedSegment);
    m_pressedSegment = -1;
    // The pressed look ends where it began, wherever the mouse went up.
    m_cell->customControlMouseUp(this, event, segmentIndexUserInfoForPoint(m_pressPosition));
    update();
}

void KZTexturalSegmentedControl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The area covers the widget's rect at the moment it is added, so it is added again on show
    // and on every resize.
    m_trackingAreaWrapper->addTrackingArea();
}

void KZTexturalSegmentedControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_trackingAreaWrapper->addTrackingArea();
}
