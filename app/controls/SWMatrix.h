#pragma once

#include "KZAccessibleParts.h"
#include "KZPartKeyboard.h"
#include "KZTrackingAreaWrapper.h"

#include "platform/appkit/Matrix.h"

#include <QHash>
#include <QPoint>

#include <memory>

class KZCustomControlActions;

// A matrix that knows which cell is under the mouse and gives skinned cells
// their hover, pressed and drawing calls. A click in the gap between cells
// neither selects nor sends anything. Empty selection is allowed. Each
// cell is a child of the matrix in the accessibility tree, and the keyboard
// reaches the cells: Tab brings it to the matrix, the arrow keys move it
// from cell to cell, Space or Return presses the cell.
class SWMatrix : public platform::Matrix, public platform::TrackingAreaOwner, public KZAccessibleParts {
    Q_OBJECT
public:
    SWMatrix(int mode, const CellFactory& factory, int rows, int columns, QWidget* parent = nullptr);
    ~SWMatrix() override;

    // Row and column of the cell under the mouse; (-1, -1) for none.
    QPoint hoveredPoint() const { return m_hoveredPoint; }
    platform::ButtonCell* hoveredCell() const;

    // What the accessibility tree (and the cell's tool tip) calls a cell:
    // the name given for it, else its title. A cell's title may be a label
    // the program goes by; the name is for people.
    virtual QString accessibleNameForCell(int row, int column) const;
    // The description given for it; without one, the title when the cell
    // has no name of its own.
    virtual QString accessibleDescriptionForCell(int row, int column) const;
    void setAccessibleNameForCell(const QString& name, int row, int column);
    void setAccessibleDescriptionForCell(const QString& description, int row, int column);

    // The cells as accessible parts, row by row.
    QAccessible::Role accessiblePartsRole() const override { return QAccessible::List; }
    int accessiblePartCount() const override;
    QString accessiblePartName(int part) const override;
    QString accessiblePartDescription(int part) const override;
    QRect accessiblePartRect(int part) const override;
    bool isAccessiblePartChecked(int part) const override;
    bool isAccessiblePartEnabled(int part) const override;
    void pressAccessiblePart(int part) override;
    int accessibleKeyPart() const override { return m_keyboard.part(); }
    KZPartKeyboard& keyboard() { return m_keyboard; }

    void mouseEntered(QEvent* event) override;
    void mouseExited(QEvent* event) override;
    void mouseMoved(QMouseEvent* event) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static KZCustomControlActions* actions(platform::ButtonCell* cell);
    void hoverAt(const QPointF& point, QEvent* event);
    std::unique_ptr<KZTrackingAreaWrapper> m_trackingAreaWrapper;
    QPoint m_hoveredPoint{-1, -1};
    bool m_tracking = false;
    QHash<int, QString> m_names;
    QHash<int, QString> m_descriptions;
    KZPartKeyboard m_keyboard{this, this};
};
