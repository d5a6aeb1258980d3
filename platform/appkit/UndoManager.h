#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace platform {

// A document's undo history.
//
// - Grouping by event: every registration made while one event (or timer
//   tick) is handled lands in one group, closed when the event loop comes
//   round again, or sooner when the next key or button press arrives (two
//   commands typed quickly may be handled in one turn of the loop, yet they
//   are two steps); one undo or redo replays a whole group, newest action
//   first.
// - Undo and redo run a group's actions; an action that registers while an
//   undo runs records the redo step, and while a redo runs the undo step.
//   That is how a restore action puts the current state back for the way
//   back.
// - A registration outside undo and redo clears the redo steps.
// - undo() and redo() first close a group that is still open, so a step
//   registered in the same event is undone at once.
// - The level limit keeps at most that many undo groups (0: no limit); it
//   may change while steps are held, and lowering it drops the oldest
//   ones. The redo side, made of undone groups, never holds more than the
//   undo side did, and keeps what it holds.
// - A byte budget (0: none) bounds what all held actions report they keep.
//   Over it the oldest undo groups go, never the newest one (the last change
//   can always be taken back) and never a redo group: the redo side holds
//   the newest work, and each of its groups leads on from the one before.
//   An undo needs room for its way back, which keeps about what the undone
//   group keeps: where even without every older undo group the history
//   would not fit, the undo is refused (nothing changes, undo() says so)
//   and no group is dropped for it. The budget never refuses a history of
//   one step: the way back of an undo with nothing on the redo side.
// - An action that finds no memory for its work calls refuse() before it
//   changes anything: the undo or redo is refused the same way, and what
//   the group's other actions did is taken back.
//
// - The history names the state it stands at (state()): each new step leads
//   to a state never named before, and undo and redo come back to the same
//   names. Trimming the oldest steps keeps the name of the state at the
//   bottom, so undoing everything left reaches a state still correctly
//   named. A state whose step has left the redo side is never reached again.
//
// Actions capture what they need (typically a snapshot of the picture); the
// owner of the objects they touch calls removeAllActions() before those go.
class UndoManager : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    // What an action keeps in memory, in bytes; asked whenever the budget is
    // checked, so it may grow after registration.
    using ByteCount = std::function<std::size_t()>;

    // What the history did: a group closed (Done), an undo, a redo, or
    // everything was removed (Cleared).
    enum class Change { Done, Undone, Redone, Cleared };
    Q_ENUM(Change)
    // The name of a state of the history (see state()).
    using State = std::uint64_t;

    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    void registerUndo(Action action, ByteCount bytes = {});

    // Watches the application's input for the start of a new user event.
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool canUndo() const;
    bool canRedo() const;
    // What an undo or redo did: its group ran (Done), there was none
    // (Nothing), or it was refused for memory (Refused: nothing changed,
    // the group is still there).
    enum class Outcome { Done, Nothing, Refused };
    Outcome undo();
    Outcome redo();
    // While an undo or redo runs: the running action cannot do its work
    // (memory ran short) and has changed nothing.
    void refuse();
    bool isUndoing() const { return m_mode == Mode::Undoing; }
    bool isRedoing() const { return m_mode == Mode::Redoing; }

    int levelsOfUndo() const { return m_levels; }
    void setLevelsOfUndo(int levels);

    // The state the history stands at: the one the newest undo step (or the
    // open group) leads to; with no undo step, the one the history started
    // from (or that the oldest dropped step led to). A document that
    // remembers the state its file holds is unchanged exactly while the
    // history stands at it.
    State state() const;

    // Steps on each side; an open group counts as an undo step.
    int undoCount() const;
    int redoCount() const { return int(m_redo.size()); }

    void removeAllActions();
    // The redo steps go (a change the history does not hold was made: they
    // lead on from the content as it was before it).
    void removeRedoActions();

    // Closes the group of the event being handled now instead of when the
    // event loop comes round (a save counts the change it just committed).
    void closeOpenGroup();

    std::size_t byteBudget() const { return m_byteBudget; }
    void setByteBudget(std::size_t bytes);
    // What all held actions keep now.
    std::size_t byteSize() const;
    // Drops the oldest undo groups while the held actions keep more than
    // the budget; owners call it when their actions have grown.
    void trimToBudget();
    // Drops the oldest undo step to make room when memory runs short (the
    // newest too, when it is the only one); false when no undo step is
    // left. Redo steps are never dropped for memory.
    bool dropOldestUndoStep();

signals:
    // After a group closed (Done), an undo, a redo, or removeAllActions().
    void changed(platform::UndoManager::Change change);

private:
    enum class Mode { Normal, Undoing, Redoing };
    struct Entry {
        Action action;
        ByteCount bytes;
    };
    // One step: its actions, and the state it leads to when done.
    struct Group {
        std::vector<Entry> entries;
        State state = 0;
    };
    static std::size_t bytesOf(const Group& group);

    void scheduleClose();
    Outcome run(std::deque<Group>& from, std::deque<Group>& to, Mode mode, Change change);
    // Before an undo of group (taken off the undo side): drops the oldest
    // undo groups until the history with its way back fits the budget;
    // false, with nothing dropped, when it cannot fit.
    bool makeRoomToUndo(const Group& group);
    // After a refused action: the actions of the group that ran before it
    // are taken back through the way back they recorded (kept nowhere).
    void takeBack(const Group& inverse, Mode mode);
    // The level limit on the undo side.
    void trimToLevels();
    // The oldest undo group goes; the state it led to becomes the bottom.
    void dropOldestUndo();

    std::deque<Group> m_undo;  // oldest first
    std::deque<Group> m_redo;  // oldest first
    Group m_open;              // the group of the event being handled
    bool m_groupOpen = false;
    bool m_closeScheduled = false;
    Mode m_mode = Mode::Normal;
    Group* m_recording = nullptr; // the group that receives registrations during undo/redo
    bool m_refused = false;       // the running action called refuse()
    int m_levels = 0;
    std::size_t m_byteBudget = 0;
    State m_lastState = 0;   // the last name given
    State m_bottomState = 0; // where undoing every held step arrives
};

} // namespace platform
