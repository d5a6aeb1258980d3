/*
 * Builds and runs a two-pane preferences window (General: the save file type and anti-aliasing;
 * Advanced: the undo step count) whose controls read and write user defaults. The window is built
 * lazily on the first window() call: loadWindow creates the tool bar's pane actions in an
 * exclusive group, both fixed-size panes, the shortcuts and the signal connections, then
 * awakeFromNib shows the General pane and windowDidLoad loads the stored values into the controls.
 * Every pane change, whether from the tool bar, Ctrl+1/Ctrl+2 or Ctrl+Tab cycling, goes through
 * selectPrefPane. That call resizes the window to the new pane under the tool bar and keeps its
 * top-left corner. m_currentViewTag records the pane shown and is shared by selectPrefPane and
 * selectNeighbouringPane. Each control change writes its default at once, and an undo limit change
 * also posts a notification carrying the new level.
 */
#include "SWPreferenceController.h"

#include "CHStringsTable.h"
#include "SWDarkPalette.h"
#include "SWSavePanelAccessoryViewController.h"

#include "platform/appkit/AccessiblePageTab.h"
#include "platform/appkit/Beep.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStyle>

#include <cmath>

namespace {
const QString kFileTypeKey = QStringLiteral("FileType");
const QString kAllowAntialiasKey = QStringLiteral("AllowAntialias");
const QString kUndoLevelsKey = QStringLiteral("UndoLevels");

// Looks the key up in the "Localizable" strings table; pane titles and tool bar labels both come
// from here.
QString localizedText(const QString& key)
{
    return CHStringsTable::named(QStringLiteral("Localizable")).localizedString(key);
}

// Makes one checkable pane action that carries its tag in data() and its identifier as object
// name; paneItem and toolbarSelectableItemIdentifiers find items by these. In the exclusive group,
// checking one item unchecks the other.
QAction* makePaneItem(QToolBar* toolbar, QActionGroup* group, int tag, const QString& identifier,
                      QStyle::StandardPixmap icon, const QKeySequence& shortcut)
{
    auto* item = new QAction(toolbar->style()->standardIcon(icon), localizedText(identifier), toolbar);
    item->setObjectName(identifier);
    item->setData(tag);
    item->setCheckable(true);
    item->setShortcut(shortcut);
    // With WindowShortcut, Ctrl+1 and Ctrl+2 work anywhere in the preferences window, not only
    // while the tool bar has focus.
    item->setShortcutContext(Qt::WindowShortcut);
    group->addAction(item);
    toolbar->addAction(item);
    // A pane button is reached with Tab (a tool bar's buttons are not by
    // themselves) and is a page tab to a screen reader, not a check box.
    if (auto* button = qobject_cast<QAbstractButton*>(toolbar->widgetForAction(item))) {
        button->setFocusPolicy(Qt::TabFocus);
        platform::AccessiblePageTab::mark(button);
    }
    return item;
}
} // namespace

SWPreferenceController::SWPreferenceController() = default;

SWPreferenceController::~SWPreferenceController() = default;

QWidget* SWPreferenceController::window()
{
    // The window is built on the first call only; later calls return the same window.
    if (!m_window)
        loadWindow();
    return m_window.get();
}

void SWPreferenceController::loadWindow()
{
    // The window has no parent and is owned by the unique_ptr; every child widget, the tool bar
    // and the shortcuts are destroyed with it.
    m_window = std::make_unique<QWidget>(nullptr, Qt::Window);
    QWidget* window = m_window.get();
    window->setObjectName(windowNibName());
    // Dark like the program's other windows; the controls inside take it.
    window->setPalette(SWDarkPalette::make());
    window->setAutoFillBackground(true);

    m_toolbar = new QToolBar(window);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto* panes = new QActionGroup(m_toolbar);
    panes->setExclusive(true);
    makePaneItem(m_toolbar, panes, GeneralTag, QStringLiteral("General"), QStyle::SP_FileDialogDetailedView,
                 QKeySequence(Qt::CTRL | Qt::Key_1));
    makePaneItem(m_toolbar, panes, AdvancedTag, QStringLiteral("Advanced"), QStyle::SP_FileDialogInfoView,
                 QKeySequence(Qt::CTRL | Qt::Key_2));
    // Tool bar clicks and shortcut-triggered actions both arrive here, so pane switching has one
    // path.
    connect(panes, &QActionGroup::triggered, this, [this](QAction* item) { selectPrefPane(item); });
    m_toolbar->setAccessibleName(tr("Panes"));

    // Ctrl+Tab and Ctrl+Shift+Tab go round the panes; Escape and Ctrl+W
    // close the window, as they close the program's other panels.
    const auto addShortcut = [window](const QKeySequence& keys, QObject* context, auto slot) {
        auto* shortcut = new QShortcut(keys, window);
        QObject::connect(shortcut, &QShortcut::activated, context, slot);
    };
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this, [this] { selectNeighbouringPane(1); });
    // Shift+Tab can reach Qt as Backtab, with or without Shift among the modifiers, so both forms
    // are bound.
    for (const QKeySequence& back : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::Key_Backtab)})
        addShortcut(back, this, [this] { selectNeighbouringPane(-1); });
    for (const QKeySequence& closing : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        addShortcut(closing, window, [window] { window->close(); });

    // General: what a save writes and how tools draw.
    m_generalPrefsView = new QWidget(window);
    m_generalPrefsView->setObjectName(QStringLiteral("generalPrefsView"));
    auto* general = new QFormLayout(m_generalPrefsView);
    m_fileTypeButton = new QComboBox(m_generalPrefsView);
    m_fileTypeButton->setObjectName(QStringLiteral("fileTypeButton"));
    general->addRow(tr("Save pictures as:"), m_fileTypeButton);
    m_antialiasButton = new QCheckBox(tr("Smooth edges (anti-aliasing)"), m_generalPrefsView);
    m_antialiasButton->setObjectName(QStringLiteral("antialiasButton"));
    general->addRow(QString(), m_antialiasButton);
    // The pane sizes decide the window size in awakeFromNib and newFrameForNewContentView, so they
    // must be fixed before those run.
    m_generalPrefsView->setFixedSize(420, 96);
    m_generalPrefsView->hide();

    // Advanced: the undo history.
    m_advancedPrefsView = new QWidget(window);
    m_advancedPrefsView->setObjectName(QStringLiteral("advancedPrefsView"));
    auto* advanced = new QFormLayout(m_advancedPrefsView);
    auto* undoRow = new QHBoxLayout;
    m_undoTextField = new VTRNumericTextField(m_advancedPrefsView);
    m_undoTextField->setObjectName(QStringLiteral("undoTextField"));
    // The field and the stepper take the same range, 0 to kMaximumUndoLevels, so either can hold
    // any value the other sets.
    m_undoTextField->setMinimumValue(0);
    m_undoTextField->setMaximumValue(kMaximumUndoLevels);
    m_undoTextField->setAllowsFloats(false);
    m_undoTextField->setMaximumWidth(80);
    m_undoStepper = new SWStepper(m_advancedPrefsView);
    m_undoStepper->setObjectName(QStringLiteral("undoStepper"));
    m_undoStepper->setRange(0, kMaximumUndoLevels);
    // The row's label names the field for accessibility clients.
    m_undoTextField->setAccessibleName(tr("Undo steps:"));
    undoRow->addWidget(m_undoTextField);
    undoRow->addWidget(m_undoStepper);
    undoRow->addStretch(1);
    advanced->addRow(tr("Undo steps:"), undoRow);
    advanced->addRow(QString(), new QLabel(tr("0 keeps every step."), m_advancedPrefsView));
    m_advancedPrefsView->setFixedSize(420, 76);
    m_advancedPrefsView->hide();

    // activated and clicked fire only on user action, not on setCurrentIndex or setChecked, so
    // windowDidLoad's loading of values writes nothing back to the defaults.
    connect(m_fileTypeButton, &QComboBox::activated, this, [this] { changeFileType(); });
    connect(m_antialiasButton, &QCheckBox::clicked, this, [this] { changeAntialias(); });
    connect(m_undoStepper, &SWStepper::actionSent, this, [this] { changeUndoLimit(m_undoStepper); });
    // Every keystroke applies, and so does the end of editing (Return or
    // leaving the field), which may have corrected the text.
    connect(m_undoTextField, &QLineEdit::textEdited, this, [this] { changeUndoLimit(m_undoTextField); });
    connect(m_undoTextField, &VTRNumericTextField::actionSent, this, [this] { changeUndoLimit(m_undoTextField); });

    // awakeFromNib needs the controls built; windowDidLoad runs after it so that the file type
    // lookup searches a combo box that is already filled.
    awakeFromNib();
    windowDidLoad();
}

void SWPreferenceController::awakeFromNib()
{
    m_fileTypeButton->clear();
    m_fileTypeButton->addItems(SWSavePanelAccessoryViewController::fileTypeTitles());
    if (QAction* first = paneItem(GeneralTag))
        first->setChecked(true);
    // The window is the pane's width by the tool bar's height plus the pane's: for General, 420
    // wide and tool bar height + 96 high.
    const QSize content(m_generalPrefsView->width(), m_toolbar->sizeHint().height() + m_generalPrefsView->height());
    m_window->setFixedSize(content);
    placeContentView(m_generalPrefsView);
    m_window->setWindowTitle(localizedText(QStringLiteral("General")));
    m_currentViewTag = GeneralTag;
    m_fileTypeButton->setFocus();
}

void SWPreferenceController::windowDidLoad()
{
    auto& defaults = platform::UserDefaults::standard();
    const int levels = defaults.integer(kUndoLevelsKey);
    m_undoStepper->setValue(levels);
    m_undoTextField->updateCurrentValueOnlyNeeded(levels);
    m_antialiasButton->setChecked(defaults.boolean(kAllowAntialiasKey));
    // The match ignores case; a stored name not in the list leaves the first item, current since
    // addItems filled the empty box.
    const int index = m_fileTypeButton->findText(defaults.string(kFileTypeKey), Qt::MatchFixedString);
    if (index >= 0)
        m_fileTypeButton->setCurrentIndex(index);
}

void SWPreferenceController::showWindow()
{
    // Builds the window if needed, then brings it to the front and gives it focus.
    QWidget* shown = window();
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void SWPreferenceController::placeContentView(QWidget* view)
{
    // The tool bar spans the pane's width at the top and the pane sits just below it; hiding the
    // previous pane is the caller's job.
    const int top = m_toolbar->sizeHint().height();
    m_toolbar->setGeometry(0, 0, view->width(), top);
    view->move(0, top);
    view->show();
}

QAction* SWPreferenceController::paneItem(int tag) const
{
    if (!m_toolbar)
        return nullptr;
    // A linear search that returns the first action whose tag matches, or null before the window
    // is built.
    for (QAction* item : m_toolbar->actions()) {
        if (item->data().toInt() == tag)
            return item;
    }
    return nullptr;
}

QStringList SWPreferenceController::toolbarSelectableItemIdentifiers() const
{
    QStringList identifiers;
    if (m_toolbar) {
        for (QAction* item : m_toolbar->actions())
            identifiers << item->objectName();
    }
    return identifiers;
}

void SWPreferenceController::viewForTag(int tag, QWidget** view, QString* title) const
{
    // An unknown tag leaves both outputs untouched, so callers start with view null and check it.
    switch (tag) {
    case GeneralTag:
        *view = m_generalPrefsView;
        *title = localizedText(QStringLiteral("General"));
        break;
    case AdvancedTag:
        *view = m_advancedPrefsView;
        *title = localizedText(QStringLiteral("Advanced"));
        break;
    default:
        break;
    }
}

QRect SWPreferenceController::newFrameForNewContentView(QWidget* view) const
{
    const QRect old = m_window->geometry();
    // Window coordinates grow downward: keeping the top edge is keeping y.
    return QRect(old.x(), old.y(), view->width(), m_toolbar->sizeHint().height() + view->height());
}

void SWPreferenceController::selectPrefPane(QAction* item)
{
    if (!item || !m_window)
        return;
    const int tag = item->data().toInt();
    QWidget* view = nullptr;
    QString title;
    viewForTag(tag, &view, &title);
    if (!view)
        return;
    m_window->setWindowTitle(title);
    QWidget* previous = nullptr;
    QString previousTitle;
    // The previous pane is looked up before m_currentViewTag is overwritten.
    viewForTag(m_currentViewTag, &previous, &previousTitle);
    m_currentViewTag = tag;
    const QRect frame = newFrameForNewContentView(view);
    // Reselecting the shown pane does not hide it; it is only placed again.
    if (previous && previous != view)
        previous->hide();
    // The fixed size is set first: the old fixed size would otherwise clamp the new geometry to
    // the previous pane's size.
    m_window->setFixedSize(frame.size());
    m_window->setGeometry(frame);
    placeContentView(view);
    item->setChecked(true);
    // Typing goes on in the pane now shown.
    QWidget* first = tag == AdvancedTag ? static_cast<QWidget*>(m_undoTextField) : m_fileTypeButton;
    if (first)
        first->setFocus(Qt::TabFocusReason);
}

void SWPreferenceController::selectNeighbouringPane(int step)
{
    if (!m_toolbar)
        return;
    const QList<QAction*> items = m_toolbar->actions();
    if (items.isEmpty())
        return;
    qsizetype at = 0;
    // If the current tag matches no item, at ends at count, and the step is taken from there.
    while (at < items.size() && items[at]->data().toInt() != m_currentViewTag)
        ++at;
    const qsizetype count = items.size();
    // C++ % keeps the sign, so count is added before the second modulo: with 2 panes, at 0 and
    // step -1 gives ((-1 % 2) + 2) % 2 = 1. trigger() reaches selectPrefPane through the group's
    // triggered signal.
    items[((at + step) % count + count) % count]->trigger();
}

void SWPreferenceController::changeFileType()
{
    platform::UserDefaults::standard().setValue(kFileTypeKey, m_fileTypeButton->currentText());
}

void SWPreferenceController::changeAntialias()
{
    platform::UserDefaults::standard().setValue(kAllowAntialiasKey, m_antialiasButton->isChecked());
}

void SWPreferenceController::changeUndoLimit(QObject* sender)
{
    if (!m_undoStepper || !m_undoTextField)
        return;
    int levels = 0;
    if (sender == m_undoTextField) {
        // A keystroke applies only text that is a number the field takes
        // (whole, within its range). Anything else waits for the end of
        // editing, whose check tells the user the range and puts back the
        // field's last valid number: the one editing began with, since only
        // the end of editing moves it on. The limit never becomes a number
        // the user did not type: the field reads text that is no number as
        // 0, which would be no limit at all.
        const std::optional<double> typed = m_undoTextField->fetchUserInputNumber();
        if (!typed)
            return;
        // The field takes no fractions, so rounding only turns the double back into an int.
        levels = int(std::lround(*typed));
        m_undoStepper->setValue(levels);
    } else {
        levels = m_undoStepper->value();
        // A stepper value below zero beeps and is clamped to 0 before it is stored.
        if (levels < 0) {
            platform::Beep::play();
            levels = 0;
            m_undoStepper->setValue(0);
        }
        // Keeps the field showing the value the stepper now holds.
        m_undoTextField->updateCurrentValueOnlyNeeded(levels);
    }
    platform::UserDefaults::standard().setValue(kUndoLevelsKey, levels);
    // Listeners get the new level in a notification named by the same key as the stored default.
    platform::NotificationCenter::defaultCenter().post(kUndoLevelsKey, this, {}, levels);
}
