#include "KZOrbStyleToolPanel.h"

#include "KZOrbStyleToolPanelDelegate.h"
#include "KZOrbStyleToolPanelItem.h"
#include "KZRibbonWindow.h"
#include "KZTexturalView.h"

#include <QWidget>

namespace {
const char* const kSeparatorProperty = "velumoRibbonSeparator";
}

qint32 KZOrbStyleToolPanel::size() const
{
    QWidget* host = m_delegate ? m_delegate->controlView() : nullptr;
    return host ? qint32(host->width()) : 0;
}

qint32 KZOrbStyleToolPanel::needSize() const
{
    qint32 sum = 0;
    if (!m_delegate)
        return 0;
    for (KZOrbStyleToolPanelItem* item : m_delegate->allItems())
        sum += item ? item->size() : 0;
    return sum;
}

qint32 KZOrbStyleToolPanel::laidOutSize() const
{
    qint32 sum = 0;
    if (!m_delegate)
        return 0;
    for (KZOrbStyleToolPanelItem* item : m_delegate->allItems()) {
        if (!item || !item->view())
            continue;
        sum += item->size();
        if (item->mode() != KZOrbStyleToolPanelItem::kSmall)
            sum += kSeparatorWidth;
    }
    return sum;
}

void KZOrbStyleToolPanel::collapseUntilFits()
{
    if (!m_collapsesBeyondModes || !m_delegate || size() >= laidOutSize())
        return;
    const QList<KZOrbStyleToolPanelItem*> items = m_delegate->allItems();
    for (qint32 p = kLowestPriority; p <= kHighestPriority + 1 && size() < laidOutSize(); ++p) {
        for (KZOrbStyleToolPanelItem* item : items) {
            // Past the last priority: whatever the table left out.
            const qint32 priority = item ? m_delegate->itemPriority(item) : 0;
            const bool turn = p > kHighestPriority ? (priority < kLowestPriority || priority > kHighestPriority)
                                                   : priority == p;
            if (!item || !turn || !item->collapse())
                continue;
            m_collapsed << item;
            if (size() >= laidOutSize())
                return;
        }
    }
}

bool KZOrbStyleToolPanel::restoreWhileFitting()
{
    while (!m_collapsed.isEmpty()) {
        KZOrbStyleToolPanelItem* item = m_collapsed.last();
        if (!item || !item->isCollapsed()) {
            m_collapsed.removeLast();
            continue;
        }
        if (!item->restore())
            return false;
        if (size() < laidOutSize()) {
            item->collapse();
            return false;
        }
        m_collapsed.removeLast();
    }
    return true;
}

KZOrbStyleToolPanelItem* KZOrbStyleToolPanel::itemByPriority(qint32 priority) const
{
    if (!m_delegate)
        return nullptr;
    for (KZOrbStyleToolPanelItem* item : m_delegate->allItems()) {
        if (item && m_delegate->itemPriority(item) == priority)
            return item;
    }
    return nullptr;
}

void KZOrbStyleToolPanel::sizeToFit()
{
    // A group's priority follows its mode, which only shrinking or
    // enlarging it changes: the priorities are read again after each step,
    // not for every priority tried (the walks try a hundred).
    const QList<KZOrbStyleToolPanelItem*> items =
        m_delegate ? m_delegate->allItems() : QList<KZOrbStyleToolPanelItem*>();
    QList<qint32> priorities;
    const auto readPriorities = [&] {
        priorities.clear();
        for (KZOrbStyleToolPanelItem* item : items)
            priorities << (item ? m_delegate->itemPriority(item) : kLowestPriority - 1);
    };
    const auto itemWithPriority = [&](qint32 priority) -> KZOrbStyleToolPanelItem* {
        const qsizetype i = priorities.indexOf(priority);
        return i < 0 ? nullptr : items.at(i);
    };
    readPriorities();
    if (size() < needSize()) {
        for (qint32 p = kLowestPriority; p <= kHighestPriority; ++p) {
            if (KZOrbStyleToolPanelItem* item = itemWithPriority(p)) {
                item->shrink();
                readPriorities();
            }
            if (size() >= needSize())
                break;
        }
    }
    collapseUntilFits();
    // Groups collapsed beyond their modes come back before any group is
    // enlarged: they lack more than a mode.
    if (size() > needSize() && restoreWhileFitting()) {
        for (qint32 p = kHighestPriority; p >= kLowestPriority; --p) {
            KZOrbStyleToolPanelItem* item = itemWithPriority(p);
            const bool enlarged = item && item->enlarge();
            if (item)
                readPriorities();
            if (enlarged && size() < needSize()) {
                // One step too far: that group goes back and the rest stay.
                item->shrink();
                break;
            }
            if (size() <= needSize())
                break;
        }
    }
    // The priorities count the groups alone; the separators between them
    // must fit too.
    collapseUntilFits();
    m_lastSize = size();
    rerangeItems();
    // A group that changed its mode or folded into a button put its controls
    // back at the end of the window's focus chain: Tab must still go along
    // the ribbon before what lies below it.
    if (QWidget* host = m_delegate ? m_delegate->controlView() : nullptr) {
        if (auto* window = qobject_cast<KZRibbonWindow*>(host->window()))
            window->orderTabStops();
    }
}

void KZOrbStyleToolPanel::rerangeItems()
{
    QWidget* host = m_delegate ? m_delegate->controlView() : nullptr;
    if (!host)
        return;
    const QList<KZOrbStyleToolPanelItem*> items = m_delegate->allItems();
    for (QObject* child : host->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget)
            continue;
        if (widget->property(kSeparatorProperty).toBool()) {
            delete widget;
            continue;
        }
        // The groups' views go back to their groups until placed again.
        widget->hide();
        widget->setParent(nullptr);
    }
    const int height = host->height();
    qint32 x = 0;
    for (KZOrbStyleToolPanelItem* item : items) {
        if (!item || !item->view())
            continue;
        QWidget* view = item->view();
        const qint32 width = item->size();
        view->setGeometry(x, 0, width, height);
        item->orderInView(nullptr);
        view->setParent(host);
        view->move(x, 0);
        view->show();
        x += width;
        if (item->mode() == KZOrbStyleToolPanelItem::kSmall)
            continue;
        auto* separator = new KZTexturalView(
            QStringLiteral("%1_tab_vseperator_line").arg(quint64(quintptr(this))), host);
        separator->setProperty(kSeparatorProperty, true);
        separator->setBackgroundColor(QColor::fromRgbF(0.2235294133424759f, 0.2235294133424759f,
                                                       0.2235294133424759f, 1.0f));
        separator->setGeometry(x, 0, kSeparatorWidth, height);
        separator->show();
        x += separator->width();
    }
}

void KZOrbStyleToolPanel::dismissesPopUp()
{
    if (!m_delegate)
        return;
    for (KZOrbStyleToolPanelItem* item : m_delegate->allItems()) {
        if (item)
            item->dismissesPopUp();
    }
}

void KZOrbStyleToolPanel::update()
{
    if (!m_delegate)
        return;
    for (KZOrbStyleToolPanelItem* item : m_delegate->allItems()) {
        if (item)
            item->update();
    }
}
