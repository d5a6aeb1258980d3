/*
 * A matrix of button cells with per-cell hover looks, tool tips, keyboard focus and accessible
 * parts. Parts are numbered row * columns + column; the name and description overrides are keyed
 * by that number. Tracking-area callbacks reach hoverAt, which sends an exit to the old cell and
 * an enter to the new one. Only cells that implement KZCustomControlActions get these calls. Press
 * and release pass the cell look calls around the base matrix's own handling.
 */
#include "SWMatrix.h"

#include "KZCustomControlActions.h"
#include "KZAccessibleItemList.h"
#include "KZTexturalButtonCell.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

SWMatrix::SWMatrix(int mode, const CellFactory& factory, int rows, int columns, QWidget* parent)
    : platform::Matrix(mode, factory, rows, columns, parent)
    , m_trackingAreaWrapper(std::make_unique<KZTrackingAreaWrapper>(this, this))
{
    setAllowsEmptySelection(true);
    // Reached with Tab, as the toolkit's own buttons are; a click leaves the
    // keyboard where it was (on the canvas, say).
    setFocusPolicy(Qt::TabFocus);
    KZAccessibleItemList::install();
}

SWMatrix::~SWMatrix()
{
    m_trackingAreaWrapper.reset();
}

// Cells that do not implement the actions give null, and each caller checks for it.
KZCustomControlActions* SWMatrix::actions(platform::ButtonCell* cell)
{
    return dynamic_cast<KZCustomControlActions*>(cell);
}

QString SWMatrix::accessibleNameForCell(int row, int column) const
{
    const platform::ButtonCell* cell = cellAt(row, column);
    if (!cell)
        return QString();
    // With 3 columns, row 1 column 2 is key 5. Entries set before the column count changes then
    // point at other cells.
    return m_names.value(row * numberOfColumns() + column, cell->title());
}

QString SWMatrix::accessibleDescriptionForCell(int row, int column) const
{
    const int part = row * numberOfColumns() + column;
    // A name or description that was given means only the description hash is read, so a name
    // alone leaves the description empty.
    if (m_descriptions.contains(part) || m_names.contains(part))
        return m_descriptions.value(part);
    // A cell says what it is by its title, as a plain button would.
    return accessibleNameForCell(row, column);
}

void SWMatrix::setAccessibleNameForCell(const QString& name, int row, int column)
{
    m_names.insert(row * numberOfColumns() + column, name);
}

void SWMatrix::setAccessibleDescriptionForCell(const QString& description, int row, int column)
{
    m_descriptions.insert(row * numberOfColumns() + column, description);
}

int SWMatrix::accessiblePartCount() const
{
    return numberOfRows() * numberOfColumns();
}

QString SWMatrix::accessiblePartName(int part) const
{
    // Part 5 with 3 columns is row 1, column 2.
    return accessibleNameForCell(part / numberOfColumns(), part % numberOfColumns());
}

QString SWMatrix::accessiblePartDescription(int part) const
{
    return accessibleDescriptionForCell(part / numberOfColumns(), part % numberOfColumns());
}

QRect SWMatrix::accessiblePartRect(int part) const
{
    return cellFrame(part / numberOfColumns(), part % numberOfColumns()).toAlignedRect();
}

bool SWMatrix::isAccessiblePartChecked(int part) const
{
    // Only the single selected cell reports as checked.
    return selectedRow() == part / numberOfColumns() && selectedColumn() == part % numberOfColumns();
}

bool SWMatrix::isAccessiblePartEnabled(int part) const
{
    const platform::ButtonCell* cell = cellAt(part / numberOfColumns(), part % numberOfColumns());
    return cell && cell->isEnabled();
}

void SWMatrix::pressAccessiblePart(int part)
{
    performClick(part / numberOfColumns(), part % numberOfColumns());
}

platform::ButtonCell* SWMatrix::hoveredCell() const
{
    // m_hoveredPoint holds the row in x and the column in y, so this is cellAt(row, column). The
    // pair (-1, -1) means no cell is hovered.
    return cellAt(m_hoveredPoint.x(), m_hoveredPoint.y());
}

void SWMatrix::hoverAt(const QPointF& point, QEvent* event)
{
    int row = -1, column = -1;
    // Between or outside the cells nothing changes.
    if (!getRowColumnForPoint(point, &row, &column) || QPoint(row, column) == m_hoveredPoint)
        return;
    // The old cell gets its exit before the point changes and the new cell its enter after; both
    // get empty user info.
    if (KZCustomControlActions* old = actions(hoveredCell()))
        old->customControlMouseExited(this, event, {});
    m_hoveredPoint = QPoint(row, column);
    if (KZCustomControlActions* now = actions(hoveredCell()))
        now->customControlMouseEntered(this, event, {});
    update();
}

void SWMatrix::mouseMoved(QMouseEvent* event)
{
    hoverAt(event->position(), event);
}

void SWMatrix::mouseEntered(QEvent* event)
{
    // Both enter and move events carry a position; any other event type is ignored.
    if (event && event->type() == QEvent::Enter)
        hoverAt(static_cast<QEnterEvent*>(event)->position(), event);
    else if (event && event->type() == QEvent::MouseMove)
        hoverAt(static_cast<QMouseEvent*>(event)->position(), event);
}

void SWMatrix::mouseExited(QEvent* event)
{
    if (KZCustomControlActions* old = actions(hoveredCell()))
        old->customControlMouseExited(this, event, {});
    // Leaving clears the hover, so a later enter on the same cell notifies it again.
    m_hoveredPoint = QPoint(-1, -1);
    update();
}

bool SWMatrix::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // The cell under the mouse says its name.
        auto* help = static_cast<QHelpEvent*>(event);
        int row = -1, column = -1;
        // The tool tip is the cell's accessible name, which is its override or its title.
        const QString name =
            getRowColumnForPoint(help->pos(), &row, &column) ? accessibleNameForCell(row, column) : QString();
        if (name.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), name, this, cellFrame(row, column).toAlignedRect());
        }
        // True is returned even without a name, so the base class shows no tip for the whole
        // matrix.
        return true;
    }
    return platform::Matrix::event(event);
}

void SWMatrix::paintEvent(QPaintEvent* event)
{
    platform::Matrix::paintEvent(event);
    QPainter painter(this);
    m_keyboard.paint(painter);
}

void SWMatrix::keyPressEvent(QKeyEvent* event)
{
    if (!m_keyboard.keyPress(event))
        platform::Matrix::keyPressEvent(event);
}

void SWMatrix::focusInEvent(QFocusEvent* event)
{
    platform::Matrix::focusInEvent(event);
    // Tab goes on past a control with nothing to choose.
    const Qt::FocusReason reason = event->reason();
    if (!m_keyboard.focusIn() && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
        focusNextPrevChild(reason == Qt::TabFocusReason);
}

void SWMatrix::focusOutEvent(QFocusEvent* event)
{
    platform::Matrix::focusOutEvent(event);
    m_keyboard.focusOut();
}

void SWMatrix::mousePressEvent(QMouseEvent* event)
{
    int row = -1, column = -1;
    if (event->button() != Qt::LeftButton || !getRowColumnForPoint(event->position(), &row, &column))
        return; // a press in a gap is ignored entirely
    m_tracking = true;
    // The mouse-down goes to the cell the last move or enter found, not to one recomputed from the
    // press position.
    if (KZCustomControlActions* hovered = actions(hoveredCell())) {
        hovered->customControlMouseDown(this, event, {});
        // The old choice loses any hover look it kept.
        platform::ButtonCell* selected = selectedCell();
        if (selected && selected != hoveredCell() && dynamic_cast<KZTexturalButtonCell*>(selected))
            actions(selected)->customControlMouseExited(this, event, {});
    }
    update();
    // The base matrix handles the press after the cell look calls.
    platform::Matrix::mousePressEvent(event);
}

void SWMatrix::mouseReleaseEvent(QMouseEvent* event)
{
    // A release with no tracked press is not passed to the base either.
    if (!m_tracking)
        return;
    m_tracking = false;
    // The base handles the release before the hovered cell gets its mouse-up.
    platform::Matrix::mouseReleaseEvent(event);
    if (KZCustomControlActions* hovered = actions(hoveredCell()))
        hovered->customControlMouseUp(this, event, {});
    update();
}

void SWMatrix::showEvent(QShowEvent* event)
{
    platform::Matrix::showEvent(event);
    // Showing resets any highlight that the hovered textural cell still holds from an earlier
    // showing.
    if (auto* hovered = dynamic_cast<KZTexturalButtonCell*>(hoveredCell()))
        hovered->resetHighlightedState();
    m_trackingAreaWrapper->addTrackingArea();
}

void SWMatrix::resizeEvent(QResizeEvent* event)
{
    platform::Matrix::resizeEvent(event);
    // The area follows the widget's rect, so it is added again at each resize.
    m_trackingAreaWrapper->addTrackingArea();
}
