#pragma once

#include <QList>
#include <QPointer>
#include <QtGlobal>

class KZOrbStyleToolPanelDelegate;
class KZOrbStyleToolPanelItem;

// Fits the ribbon's groups into the width of the view that hosts them: when
// the host is too narrow it shrinks groups one mode at a time in the order
// of the priorities its delegate gives for each group in its current mode,
// and when there is room again it enlarges them in the reverse order. Then
// it lays the groups out left to right, each followed by a thin separator
// unless it shows only its drop-down button.
//
// A window can be given less room than the narrowest modes need (a window
// manager, a tiling layout or another program decides its size, whatever
// minimum it declares). Then, after the priorities have done what they
// can, the groups that still do not fit show their drop-down buttons
// anyway, lowest priority first, so that no control is cut off out of
// reach; they come back first when there is room again.
class KZOrbStyleToolPanel {
public:
    static constexpr qint32 kLowestPriority = 0;
    static constexpr qint32 kHighestPriority = 99;
    static constexpr int kSeparatorWidth = 2;

    KZOrbStyleToolPanel() = default;
    KZOrbStyleToolPanel(const KZOrbStyleToolPanel&) = delete;
    KZOrbStyleToolPanel& operator=(const KZOrbStyleToolPanel&) = delete;

    // Not owned.
    KZOrbStyleToolPanelDelegate* delegate() const { return m_delegate; }
    void setDelegate(KZOrbStyleToolPanelDelegate* delegate) { m_delegate = delegate; }
    qint32 lastSize() const { return m_lastSize; }
    void setLastSize(qint32 size) { m_lastSize = size; }

    // The host view's width; 0 without one.
    qint32 size() const;
    // The groups' widths added up (separators not counted).
    qint32 needSize() const;

    // The groups and the separators between them, as laid out.
    qint32 laidOutSize() const;
    // Whether groups may collapse beyond their modes (on by default); off,
    // the fitting is the priorities' alone.
    bool collapsesBeyondModes() const { return m_collapsesBeyondModes; }
    void setCollapsesBeyondModes(bool collapses) { m_collapsesBeyondModes = collapses; }

    KZOrbStyleToolPanelItem* itemByPriority(qint32 priority) const;
    void sizeToFit();
    void rerangeItems();
    void dismissesPopUp();
    void update();

private:
    void collapseUntilFits();
    // Gives collapsed groups their modes back, latest first, while they
    // fit; false when one did not (it stays collapsed).
    bool restoreWhileFitting();

    KZOrbStyleToolPanelDelegate* m_delegate = nullptr;
    bool m_collapsesBeyondModes = true;
    qint32 m_lastSize = 0;
    // In the order they collapsed.
    QList<QPointer<KZOrbStyleToolPanelItem>> m_collapsed;
};
