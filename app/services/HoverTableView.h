#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>

class HoverTableRowView;
class HoverTableViewDelegate;

// The my-apps table: one column of rows of one height, stacked from the top,
// one row selected at most. Below the last row it goes on drawing faded
// separators at row spacing, so an almost empty list still looks ruled.
class HoverTableView : public QWidget {
    Q_OBJECT
public:
    explicit HoverTableView(QWidget* parent = nullptr);

    // Not owned.
    void setDelegate(HoverTableViewDelegate* delegate) { m_delegate = delegate; }
    HoverTableViewDelegate* delegate() const { return m_delegate; }

    // Cells are made by identifier, from the maker registered for it.
    using CellMaker = std::function<QWidget*()>;
    void registerCellMaker(const QString& identifier, CellMaker maker);
    // A new cell of that kind, or null for an unknown identifier. The caller
    // owns it until it hands it to the table.
    QWidget* makeViewWithIdentifier(const QString& identifier) const;

    // Rows are built a few at a time, each few in a turn of the event loop
    // of its own, so a list of hundreds does not hold the main thread while
    // it arrives; the first few fill the popover's view. The table counts
    // every row at once, and a row asked for is built then.
    void reloadData();
    static constexpr int kRowsBuiltPerTurn = 10;
    int numberOfRows() const { return m_rowCount; }
    // Rows built so far.
    int numberOfBuiltRows() const { return int(m_rows.size()); }
    HoverTableRowView* rowViewAtRow(int row);
    QRectF rectOfRow(int row) const;
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);

    int selectedRow() const { return m_selectedRow; }
    // -1 clears the selection; the delegate hears of a change only.
    void selectRow(int row);

    double yPositionPastLastRow() const;
    void drawGridInClipRect(QPainter& painter, const QRectF& clipRect);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutRows();
    void buildRows(int upTo);
    void buildNextRowsLater();
    HoverTableViewDelegate* m_delegate = nullptr;
    QHash<QString, CellMaker> m_makers;
    QList<HoverTableRowView*> m_rows;
    int m_rowCount = 0;
    QTimer m_buildTimer;
    int m_rowHeight = 64;
    int m_selectedRow = -1;
};
