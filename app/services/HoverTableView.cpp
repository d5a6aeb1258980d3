/*
 * Shows a delegate-driven list of rows, one HoverTableRowView per row stacked at a fixed row
 * height. reloadData asks the delegate for the row count, builds the first batch of rows at once
 * and builds the rest a batch per zero-interval timer turn until every row exists. rowViewAtRow
 * builds any missing rows up to the asked one immediately. Pressing a row selects it and tells the
 * delegate; separators are drawn only in the space below the rows.
 */
#include "HoverTableView.h"

#include "HoverTableRowView.h"
#include "HoverTableViewDelegate.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

HoverTableView::HoverTableView(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
    // A timer rather than a chain of posted calls: the loop handles posted
    // calls ahead of timers, and a chain of them kept the window's timers
    // (a HUD's animation, say) waiting behind several turns' rows.
    m_buildTimer.setSingleShot(true);
    m_buildTimer.setInterval(0);
    connect(&m_buildTimer, &QTimer::timeout, this, [this] {
        // buildRows takes an inclusive last index, so this builds one more batch: with ten rows
        // built and a batch of five, rows 10 to 14 are built.
        buildRows(int(m_rows.size()) + kRowsBuiltPerTurn - 1);
        buildNextRowsLater();
    });
}

void HoverTableView::registerCellMaker(const QString& identifier, CellMaker maker)
{
    m_makers.insert(identifier, std::move(maker));
}

QWidget* HoverTableView::makeViewWithIdentifier(const QString& identifier) const
{
    const auto maker = m_makers.value(identifier);
    return maker ? maker() : nullptr;
}

void HoverTableView::reloadData()
{
    // The pending turn is stopped before the old rows are deleted; the new chain starts from row 0
    // below.
    m_buildTimer.stop();
    qDeleteAll(m_rows);
    m_rows.clear();
    m_selectedRow = -1;
    // No delegate, or a negative count, gives zero rows; the selection is reset to none (-1).
    m_rowCount = m_delegate ? qMax(0, m_delegate->numberOfRowsInTableView(*this)) : 0;
    updateGeometry();
    buildRows(kRowsBuiltPerTurn - 1);
    buildNextRowsLater();
    update();
}

void HoverTableView::buildRows(int upTo)
{
    // Clamped to the last row; with zero rows upTo becomes -1 and nothing is built.
    upTo = qMin(upTo, m_rowCount - 1);
    while (m_delegate && m_rows.size() <= upTo) {
        const int row = int(m_rows.size());
        auto* rowView = new HoverTableRowView(this);
        m_rows.append(rowView);
        // The row's index is looked up when it is pressed, not captured when it is made.
        connect(rowView, &HoverTableRowView::pressed, this, [this, rowView] { selectRow(int(m_rows.indexOf(rowView))); });
        rowView->setGeometry(rectOfRow(row).toRect());
        rowView->setSelected(row == m_selectedRow);
        // A null cell still leaves a built, shown, empty row.
        if (QWidget* cell = m_delegate->tableViewForRow(*this, row)) {
            rowView->setCellView(cell);
            // A row is named as its cell is (an application's title).
            rowView->setAccessibleName(cell->accessibleName());
        }
        rowView->show();
    }
}

void HoverTableView::buildNextRowsLater()
{
    if (m_rows.size() < m_rowCount)
        m_buildTimer.start();
}

HoverTableRowView* HoverTableView::rowViewAtRow(int row)
{
    if (row < 0 || row >= m_rowCount)
        return nullptr;
    // Missing rows up to this one are built now, not waiting for the timer.
    buildRows(row);
    return row < m_rows.size() ? m_rows.at(row) : nullptr;
}

QRectF HoverTableView::rectOfRow(int row) const
{
    return QRectF(0, double(row) * m_rowHeight, width(), m_rowHeight);
}

void HoverTableView::setRowHeight(int height)
{
    m_rowHeight = qMax(1, height);
    updateGeometry();
    layoutRows();
    update();
}

void HoverTableView::selectRow(int row)
{
    // -1 clears the selection; choosing the current row again is ignored, so the delegate is not
    // told.
    if (row < -1 || row >= m_rowCount || row == m_selectedRow)
        return;
    m_selectedRow = row;
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(i == row);
    if (m_delegate)
        m_delegate->tableViewSelectionDidChange(*this);
}

double HoverTableView::yPositionPastLastRow() const
{
    if (m_rowCount == 0)
        return 0.0;
    const QRectF last = rectOfRow(m_rowCount - 1);
    return last.y() + last.height();
}

void HoverTableView::drawGridInClipRect(QPainter& painter, const QRectF&)
{
    const QRectF bounds(rect());
    const double bottom = bounds.y() + bounds.height();
    // Lines begin one row height past the last row: with three rows of 20, the first is at y 80,
    // then one every 20 down to the bottom.
    for (double y = yPositionPastLastRow() + m_rowHeight; y < bottom; y += m_rowHeight)
        HoverTableDrawSeparatorGradient(painter, QRectF(bounds.x(), y, bounds.width(), 1));
}

QSize HoverTableView::sizeHint() const
{
    // At least one row high even when empty.
    return QSize(360, qMax(1, m_rowCount) * m_rowHeight);
}

void HoverTableView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    drawGridInClipRect(painter, QRectF(event->rect()));
}

void HoverTableView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutRows();
}

void HoverTableView::layoutRows()
{
    for (int row = 0; row < m_rows.size(); ++row)
        m_rows[row]->setGeometry(rectOfRow(row).toRect());
}
