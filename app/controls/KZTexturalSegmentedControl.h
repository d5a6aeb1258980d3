#pragma once

#include "KZAccessibleParts.h"
#include "KZPartKeyboard.h"
#include "KZTexturalSegmentedCell.h"
#include "KZTrackingAreaWrapper.h"

#include "platform/appkit/TargetAction.h"

#include <QPointF>
#include <QWidget>

#include <QHash>

#include <memory>

// A segmented control drawn from skins: the ribbon's rows of tool buttons
// and the tab views' selector. Hover and press looks follow the segment
// under the mouse, found from the explicit segment widths (a point on a
// boundary belongs to the left segment). A click selects the segment and
// sends the action. Each segment is an accessible child named by its label
// (or the name given for it). The keyboard reaches the segments: Tab brings
// it to the control, Left and Right move it, Space or Return presses the
// segment as a click would.
class KZTexturalSegmentedControl : public QWidget, public platform::TrackingAreaOwner, public KZAccessibleParts {
    Q_OBJECT
public:
    explicit KZTexturalSegmentedControl(QWidget* parent = nullptr);
    explicit KZTexturalSegmentedControl(const QString& identifier, QWidget* parent = nullptr);
    ~KZTexturalSegmentedControl() override;

    KZTexturalSegmentedCell* cell() const { return m_cell.get(); }
    QString identifier() const { return m_cell->identifier(); }

    int segmentCount() const { return m_cell->segmentCount(); }
    void setSegmentCount(int count);
    double widthForSegment(int segment) const { return m_cell->widthForSegment(segment); }
    void setWidth(double width, int segment);
    QString labelForSegment(int segment) const { return m_cell->labelForSegment(segment); }
    // The name a segment is found by; its label unless one is given (where
    // the label alone would repeat another control's name).
    QString accessibleNameForSegment(int segment) const
    {
        return m_accessibleNames.value(segment, labelForSegment(segment));
    }
    void setAccessibleNameForSegment(const QString& name, int segment) { m_accessibleNames.insert(segment, name); }
    // What the segment does, for people; without one given, a segment with
    // no name of its own is described by its label.
    QString accessibleDescriptionForSegment(int segment) const;
    void setAccessibleDescriptionForSegment(const QString& description, int segment)
    {
        m_accessibleDescriptions.insert(segment, description);
    }
    // Shown on hover over the segment; none by default (a segment whose
    // label shows needs none).
    QString toolTipForSegment(int segment) const { return m_toolTips.value(segment); }
    void setToolTipForSegment(const QString& toolTip, int segment) { m_toolTips.insert(segment, toolTip); }
    void setLabel(const QString& label, int segment);
    QImage imageForSegment(int segment) const { return m_cell->imageForSegment(segment); }
    void setImage(const QImage& image, int segment);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    bool isSelectedForSegment(int segment) const { return m_cell->isSelectedForSegment(segment); }
    // Selecting makes the segment the selected one; deselecting the last
    // selected segment leaves none (-1).
    void setSelected(bool selected, int segment);
    int selectedSegment() const { return m_cell->selectedSegment(); }
    void setSelectedSegment(int segment);
    int trackingMode() const { return m_cell->trackingMode(); }
    void setTrackingMode(int mode) { m_cell->setTrackingMode(mode); }

    // Every segment but the last as wide as the width divided by the count,
    // rounded up; the last takes the rest.
    void setEqualWidthForEachSegment();

    std::optional<QColor> textColor() const { return m_cell->textColor(); }
    void setTextColor(const std::optional<QColor>& color);

    void setTarget(platform::Responder* target) { m_targetAction.setTarget(target); }
    void setAction(const QString& action) { m_targetAction.setAction(action); }

    // {"kKeySegmentIndex": index} for a mouse event over a segment with an
    // explicit width; empty otherwise.
    QVariantMap segmentIndexUserInfoForMouseEvent(const QEvent* event) const;
    QVariantMap segmentIndexUserInfoForPoint(const QPointF& point) const;

    // What a click on the segment does once the mouse goes up on it.
    void performClick(int segment);

    // The segments as accessible parts: the page tabs of a tab list when
    // the control switches pages, else buttons in a row.
    bool isAccessibleTabList() const { return m_accessibleTabList; }
    void setAccessibleTabList(bool tabs) { m_accessibleTabList = tabs; }
    QAccessible::Role accessiblePartsRole() const override
    {
        return m_accessibleTabList ? QAccessible::PageTabList : QAccessible::ToolBar;
    }
    QAccessible::Role accessiblePartRole() const override
    {
        return m_accessibleTabList ? QAccessible::PageTab : QAccessible::Button;
    }
    int accessiblePartCount() const override { return segmentCount(); }
    QString accessiblePartName(int part) const override { return accessibleNameForSegment(part); }
    QString accessiblePartDescription(int part) const override { return accessibleDescriptionForSegment(part); }
    QRect accessiblePartRect(int part) const override;
    bool isAccessiblePartChecked(int part) const override { return isSelectedForSegment(part); }
    void pressAccessiblePart(int part) override { performClick(part); }
    int accessibleKeyPart() const override { return m_keyboard.part(); }
    KZPartKeyboard& keyboard() { return m_keyboard; }

    KZTrackingAreaWrapper* trackingAreaWrapper() const { return m_trackingAreaWrapper.get(); }
    QSize sizeHint() const override;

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
    void construct();
    std::unique_ptr<KZTexturalSegmentedCell> m_cell;
    QHash<int, QString> m_accessibleNames;
    QHash<int, QString> m_accessibleDescriptions;
    QHash<int, QString> m_toolTips;
    bool m_accessibleTabList = false;
    std::unique_ptr<KZTrackingAreaWrapper> m_trackingAreaWrapper;
    platform::TargetAction m_targetAction;
    int m_tag = 0;
    int m_pressedSegment = -1;
    QPointF m_pressPosition;
    bool m_tracking = false;
    KZPartKeyboard m_keyboard{this, this};
};
