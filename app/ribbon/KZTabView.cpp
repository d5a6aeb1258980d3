/*
 * Builds a tab view with a label bar that holds a skinned segmented control, one 60-point segment
 * per tab starting at x 12, above pages on skinned backgrounds. Each change in the number of tabs
 * reruns tabViewDidChangeNumberOfTabViewItems. It relabels the segments, moves each new tab view's
 * children onto a page background of its own, and keeps the pages already made. The selector's
 * changeTab: action then shows the page of the chosen segment.
 */
#include "KZTabView.h"

#include "KZTexturalSegmentedControl.h"
#include "KZTexturalView.h"

KZTabView::KZTabView(QWidget* parent)
    : KZTabView(QStringLiteral("tab_label_view"), QStringLiteral("tab_seg"), QStringLiteral("tab_tabview"), parent)
{
}

KZTabView::KZTabView(const QString& labelViewIdentifier, const QString& segmentIdentifier,
                     const QString& tabviewIdentifier, QWidget* parent)
    : platform::TabView(parent)
    , m_labelViewIdentifier(labelViewIdentifier)
    , m_segmentIdentifier(segmentIdentifier)
    , m_tabviewIdentifier(tabviewIdentifier)
{
    // The action is registered before the selector that sends it is made.
    platform::Responder::addAction(QStringLiteral("changeTab:"), [this](QObject* sender) { changeTab(sender); });
    createSubviews();
}

void KZTabView::createSubviews()
{
    // The bars take the width the view has at construction; resizeEvent keeps the label bar's
    // width up to date later.
    const int w = width();
    m_labelView = new KZTexturalView(QStringLiteral("%1_%2").arg(hash()).arg(m_labelViewIdentifier), this);
    m_labelView->setGeometry(0, 0, w, kLabelBarHeight);
    m_labelSegments =
        new KZTexturalSegmentedControl(QStringLiteral("%1_%2").arg(hash()).arg(m_segmentIdentifier), m_labelView);
    m_labelSegments->setGeometry(kSelectorX, 0, w, kLabelBarHeight);
    m_labelSegments->setTarget(this);
    m_labelSegments->setAction(QStringLiteral("changeTab:"));
    m_labelSegments->setAccessibleTabList(true);
    // Fills the selector for tabs added before it existed.
    tabViewDidChangeNumberOfTabViewItems();
}

QRect KZTabView::contentRect() const
{
    // A base rect at 0,0 that is 400 by 300 gives a page rect starting at y 27 and 273 high.
    return platform::TabView::contentRect().adjusted(0, kLabelBarHeight, 0, 0);
}

void KZTabView::changeTab(QObject*)
{
    // Segment i stands for tab i, so the index passes straight through.
    selectTabViewItemAtIndex(m_labelSegments->selectedSegment());
}

void KZTabView::tabViewDidChangeNumberOfTabViewItems()
{
    // A call made before createSubviews has made the selector does nothing; createSubviews runs
    // this once it has.
    if (!m_labelSegments)
        return;
    const int count = numberOfTabViewItems();
    m_labelSegments->setSegmentCount(count);
    for (int i = 0; i < count; ++i) {
        const Item item = tabViewItem(i);
        m_labelSegments->setLabel(item.label, i);
        m_labelSegments->setToolTipForSegment(item.label, i);
        m_labelSegments->setWidth(kSegmentWidth, i);
        // A page already on its background at this place keeps it: the
        // widgets on it stay as they are when a tab is added after it.
        if (i < m_pages.size() && m_pages[i] && item.view == m_pages[i])
            continue;
        // The page's contents move onto a skinned background of their own.
        auto* page = new KZTexturalView(QStringLiteral("%1_%2_%3").arg(hash()).arg(i).arg(m_tabviewIdentifier), this);
        // The page lies in contentRect, so each page starts below the label bar.
        page->setGeometry(contentRect());
        if (item.view) {
            const QList<QWidget*> children = item.view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            for (QWidget* child : children) {
                const QRect geometry = child->geometry();
                // Each child keeps its frame, now relative to the page; reparenting hides a
                // widget, so it is shown again.
                child->setParent(page);
                child->setGeometry(geometry);
                child->show();
            }
        }
        setViewForItem(i, page);
        if (m_pages.size() <= i)
            m_pages.resize(i + 1);
        m_pages[i] = page;
    }
    // Drops the pages of tabs beyond the new count: going from 4 tabs to 3 drops the last.
    m_pages.resize(count);
    if (count > 0) {
        // Any change in the count selects the first tab again; with no tabs nothing is selected.
        m_labelSegments->setSelectedSegment(0);
        selectTabViewItemAtIndex(0);
    }
    // The selector becomes as wide as its segments: 3 tabs give 180.
    m_labelSegments->setGeometry(m_labelSegments->x(), m_labelSegments->y(), kSegmentWidth * count,
                                 m_labelSegments->height());
    // Pages made here stack above the label bar as later siblings; raising it keeps the bar on
    // top.
    m_labelView->raise();
}

void KZTabView::resizeEvent(QResizeEvent* event)
{
    platform::TabView::resizeEvent(event);
    // The label bar follows the tab view's width.
    if (m_labelView)
        m_labelView->setGeometry(0, 0, width(), kLabelBarHeight);
}
