#include "UndoManager.h"

#include "platform/foundation/SystemLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>


namespace platform {

UndoManager::UndoManager(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool UndoManager::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A new user action begins: what the last one registered is a step
        // of its own, even if the loop has not come round since.
        closeOpenGroup();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(Action action, ByteCount bytes)
{
    if (!action)
        return;
    Entry entry{std::move(action), std::move(bytes)};
    if (m_recording) {
        m_recording->entries.push_back(std::move(entry));
        return;
    }
    if (!m_groupOpen) {
        m_groupOpen = true;
        m_open.state = ++m_lastState;
        // A new change: the steps that could be redone no longer apply.
        m_redo.clear();
        scheduleClose();
    }
    m_open.entries.push_back(std::move(entry));
}

void UndoManager::scheduleClose()
{
    if (m_closeScheduled)
        return;
    m_closeScheduled = true;
    // A zero timer fires when the event loop comes round, after the event
    // that registered has been handled. The timer dies with the manager.
    QTimer::singleShot(0, this, [this] {
        m_closeScheduled = false;
        closeOpenGroup();
    });
}

void UndoManager::closeOpenGroup()
{
    if (!m_groupOpen)
        return;
    m_groupOpen = false;
    Group group = std::move(m_open);
    m_open = Group();
    if (group.entries.empty())
        return;
    m_undo.push_back(std::move(group));
    trimToLevels();
    trimToBudget();
    emit changed(Change::Done);
}

bool UndoManager::canUndo() const
{
    return !m_undo.empty() || (m_groupOpen && !m_open.entries.empty());
}

bool UndoManager::canRedo() const
{
    return !m_redo.empty();
}

int UndoManager::undoCount() const
{
    return int(m_undo.size()) + ((m_groupOpen && !m_open.entries.empty()) ? 1 : 0);
}

UndoManager::State UndoManager::state() const
{
    if (m_groupOpen && !m_open.entries.empty())
        return m_open.state;
    return m_undo.empty() ? m_bottomState : m_undo.back().state;
}

UndoManager::Outcome UndoManager::undo()
{
    if (m_mode != Mode::Normal) {
        nsLog(QStringLiteral("UndoManager: undo requested while an undo or redo runs; ignored"));
        return Outcome::Nothing;
    }
    closeOpenGroup();
    return run(m_undo, m_redo, Mode::Undoing, Change::Undone);
}

UndoManager::Outcome UndoManager::redo()
{
    if (m_mode != Mode::Normal) {
        nsLog(QStringLiteral("UndoManager: redo requested while an undo or redo runs; ignored"));
        return Outcome::Nothing;
    }
    closeOpenGroup();
    return run(m_redo, m_undo, Mode::Redoing, Change::Redone);
}

void UndoManager::refuse()
{
    if (m_mode == Mode::Normal) {
        nsLog(QStringLiteral("UndoManager: refusal outside an undo or redo; ignored"));
        return;
    }
    m_refused = true;
}

UndoManager::Outcome UndoManager::run(std::deque<Group>& from, std::deque<Group>& to, Mode mode, Change change)
{
    if (from.empty())
        return Outcome::Nothing;
    Group group = std::move(from.back());
    from.pop_back();
    if (mode == Mode::Undoing && !makeRoomToUndo(group)) {
        from.push_back(std::move(group));
        return Outcome::Refused;
    }

    // The way back leads to the same state the step led to.
    Group inverse;
    inverse.state = group.state;
    struct Reset {
        UndoManager* self;
        ~Reset()
        {
            self->m_mode = Mode::Normal;
            self->m_recording = nullptr;
            self->m_refused = false;
        }
    } reset{this};
    m_mode = mode;
    m_recording = &inverse;
    m_refused = false;
    // Newest first, as the changes were made. `done` counts the way back
    // of the actions that did their work.
    std::size_t done = 0;
    for (auto it = group.entries.rbegin(); it != group.entries.rend(); ++it) {
        it->action();
        if (m_refused)
            break;
        done = inverse.entries.size();
    }
    if (m_refused) {
        // What the refusing action registered leads nowhere: it changed
        // nothing.
        inverse.entries.erase(inverse.entries.begin() + std::ptrdiff_t(done), inverse.entries.end());
        takeBack(inverse, mode);
        from.push_back(std::move(group));
        return Outcome::Refused;
    }
    // The inverse replays its own actions newest first too; recorded in the
    // order the undo ran them, that gives the original order back.
    if (!inverse.entries.empty()) {
        to.push_back(std::move(inverse));
        if (&to == &m_undo)
            trimToLevels();
    }
    trimToBudget();
    m_mode = Mode::Normal;
    m_recording = nullptr;
    emit changed(change);
    return Outcome::Done;
}

void UndoManager::takeBack(const Group& inverse, Mode mode)
{
    if (inverse.entries.empty())
        return;
    Group discarded;
    m_recording = &discarded;
    m_mode = mode == Mode::Undoing ? Mode::Redoing : Mode::Undoing;
    m_refused = false;
    // The last action run is taken back first.
    for (auto it = inverse.entries.rbegin(); it != inverse.entries.rend(); ++it)
        it->action();
    if (m_refused)
        nsLog(QStringLiteral("UndoManager: a refused step could not be taken back whole"));
}

bool UndoManager::makeRoomToUndo(const Group& group)
{
    if (m_byteBudget == 0)
        return true;
    // After the undo the history holds the redo side, the way back (about
    // what the group keeps) and what is left of the undo side.
    std::size_t total = bytesOf(group);
    for (const Group& redo : m_redo)
        total += bytesOf(redo);
    if (total > m_byteBudget && !m_redo.empty())
        return false;
    for (const Group& undo : m_undo)
        total += bytesOf(undo);
    while (total > m_byteBudget && !m_undo.empty()) {
        total -= bytesOf(m_undo.front());
        dropOldestUndo();
    }
    return true;
}

void UndoManager::trimToLevels()
{
    if (m_levels <= 0)
        return;
    while (int(m_undo.size()) > m_levels)
        dropOldestUndo();
}

void UndoManager::dropOldestUndo()
{
    m_bottomState = m_undo.front().state;
    m_undo.pop_front();
}

void UndoManager::setLevelsOfUndo(int levels)
{
    m_levels = levels < 0 ? 0 : levels;
    trimToLevels();
}

std::size_t UndoManager::bytesOf(const Group& group)
{
    std::size_t total = 0;
    for (const Entry& entry : group.entries) {
        if (entry.bytes)
            total += entry.bytes();
    }
    return total;
}

std::size_t UndoManager::byteSize() const
{
    std::size_t total = bytesOf(m_open);
    for (const Group& group : m_undo)
        total += bytesOf(group);
    for (const Group& group : m_redo)
        total += bytesOf(group);
    return total;
}

void UndoManager::setByteBudget(std::size_t bytes)
{
    m_byteBudget = bytes;
    trimToBudget();
}

void UndoManager::trimToBudget()
{
    if (m_byteBudget == 0)
        return;
    std::size_t total = byteSize();
    // The newest undo group stays unless an open group follows it: the last
    // change can be taken back. The redo groups stay whatever they keep.
    const std::size_t keep = (m_groupOpen && !m_open.entries.empty()) ? 0 : 1;
    while (total > m_byteBudget && m_undo.size() > keep) {
        total -= bytesOf(m_undo.front());
        dropOldestUndo();
    }
}

bool UndoManager::dropOldestUndoStep()
{
    if (m_undo.empty())
        return false;
    dropOldestUndo();
    return true;
}

void UndoManager::removeRedoActions()
{
    m_redo.clear();
}

void UndoManager::removeAllActions()
{
    m_undo.clear();
    m_redo.clear();
    m_open = Group();
    m_groupOpen = false;
    // Whatever the owner puts in place now is a state of its own.
    m_bottomState = ++m_lastState;
    emit changed(Change::Cleared);
}

} // namespace platform
