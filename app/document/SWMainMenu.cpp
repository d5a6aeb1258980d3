/*
 * Builds the window's menu bar from tables of entries: addMenu() turns each table into a menu of
 * action items, and build() adds File, Edit, Image, View and Help in that order. Each item carries
 * an action name, an optional shortcut and a tag rather than a connected slot, and is tied to the
 * given window. Two items are adjusted after their menus exist: Zoom In gets a second shortcut and
 * About gets the program's name, which relies on the order of the tables. The finished bar is
 * passed to the shared action router before it is returned.
 */
#include "SWMainMenu.h"

#include "KZRibbonWindow.h"
#include "SWActionNames.h"
#include "SWDarkPalette.h"

#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/MenuItem.h"
#include "platform/foundation/Bundle.h"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {
// One row of a menu table. The tables are brace lists in build(), so a row that leaves out the tag
// gets 0.
struct MenuEntry {
    const char* title;   // nullptr: a separator
    QString action;
    QKeySequence shortcut;
    // Tells apart entries that share one action name, as the two resize entries in the Image menu
    // do.
    int tag = 0;
};

// Appends a titled menu to the bar and fills it in table order. It returns the menu so that a
// caller can adjust its items afterwards, as build() does with the View menu.
QMenu* addMenu(QMenuBar* bar, QWidget* window, const QString& title, const std::initializer_list<MenuEntry>& entries)
{
    QMenu* menu = bar->addMenu(title);
    for (const MenuEntry& entry : entries) {
        // A null title makes a separator, and the action and shortcut of that row are ignored.
        if (!entry.title) {
            menu->addSeparator();
            continue;
        }
        auto* item = new platform::MenuItem(QString::fromUtf8(entry.title), entry.action,
                                            entry.shortcut, menu);
        item->setTag(entry.tag);
        item->setWindow(window);
        // A window shortcut fires only while the window that holds this menu is active, not from
        // any other window of the program.
        item->setShortcutContext(Qt::WindowShortcut);
        menu->addAction(item);
    }
    return menu;
}
} // namespace

QMenuBar* SWMainMenu::build(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    // The bar lies on the window's dark surface: its titles take the
    // program's dark look, light on dark, as the panels do. The menus it
    // opens are windows of their own and keep their light look.
    bar->setPalette(SWDarkPalette::make());
    // Read once here and used only at the end, to retitle the About item.
    const QString name = platform::Bundle::name();
    addMenu(bar, window, QStringLiteral("&File"),
            {
                {"&New", SWActionNames::kNewDocument, QKeySequence::New},
                {"New from Clip&board", SWActionNames::kNewFromClipboard, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
                {"&Open…", SWActionNames::kOpenDocument, QKeySequence::Open},
                {nullptr, {}, {}},
                {"&Close", SWActionNames::kPerformClose, QKeySequence(Qt::CTRL | Qt::Key_W)},
                {"&Save", SWActionNames::kSaveDocument, QKeySequence(Qt::CTRL | Qt::Key_S)},
                {"Save &As…", SWActionNames::kSaveDocumentAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
                {"Revert to Sa&ved", SWActionNames::kRevertDocumentToSaved, {}},
                {nullptr, {}, {}},
                {"&Print…", SWActionNames::kPrintDocument, QKeySequence(Qt::CTRL | Qt::Key_P)},
                {nullptr, {}, {}},
                {"&Quit", SWActionNames::kQuit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
            });
    addMenu(bar, window, QStringLiteral("&Edit"),
            {
                {"&Undo", SWActionNames::kUndoOperation, QKeySequence(Qt::CTRL | Qt::Key_Z)},
                {"&Redo", SWActionNames::kRedoOperation, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                {nullptr, {}, {}},
                {"Cu&t", SWActionNames::kCut, QKeySequence(Qt::CTRL | Qt::Key_X)},
                {"&Copy", SWActionNames::kCopy, QKeySequence(Qt::CTRL | Qt::Key_C)},
                {"&Paste", SWActionNames::kPaste, QKeySequence(Qt::CTRL | Qt::Key_V)},
                {"Paste &From…", SWActionNames::kPasteFrom, {}},
                {"&Delete", SWActionNames::kDelete, {}},
                {nullptr, {}, {}},
                {"Select &All", SWActionNames::kSelectAll, QKeySequence(Qt::CTRL | Qt::Key_A)},
                {"&Invert Selection", SWActionNames::kSelectInvert, {}},
                {nullptr, {}, {}},
                {"Pr&eferences…", SWActionNames::kShowPreferencePanel, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
            });
    // Re&size… and Canvas Si&ze… send the same kRaiseResizeSheet action, and only their tags (1
    // and 0) set them apart.
    addMenu(bar, window, QStringLiteral("&Image"),
            {
                {"Flip &Horizontal", SWActionNames::kFlipHorizontal, {}},
                {"Flip &Vertical", SWActionNames::kFlipVertical, {}},
                {nullptr, {}, {}},
                {"Rotate &Right", SWActionNames::kRotate90R, QKeySequence(Qt::CTRL | Qt::Key_R)},
                {"Rotate &Left", SWActionNames::kRotate90L, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
                {"Rotate &180°", SWActionNames::kRotate180, {}},
                {nullptr, {}, {}},
                {"&Crop", SWActionNames::kCrop, {}},
                {"&Invert Colors", SWActionNames::kInvertColors, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
                {nullptr, {}, {}},
                {"Re&size…", SWActionNames::kRaiseResizeSheet, QKeySequence(Qt::CTRL | Qt::Key_E), 1},
                {"Canvas Si&ze…", SWActionNames::kRaiseResizeSheet, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), 0},
                {nullptr, {}, {}},
                {"Show C&olors", SWActionNames::kOrderFrontColorPanel, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
                {"Show &Fonts", SWActionNames::kShowFontPanel, QKeySequence(Qt::CTRL | Qt::Key_T)},
            });
    // The menu is kept so that its first item, Zoom In, can be given a second shortcut.
    // setShortcuts() replaces the one from the table, which is why Ctrl+= is listed again next to
    // Ctrl++.
    QMenu* view = addMenu(bar, window, QStringLiteral("&View"),
                          {
                              {"Zoom &In", SWActionNames::kZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                              {"Zoom &Out", SWActionNames::kZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
                              {"&Actual Size", SWActionNames::kActualSize, QKeySequence(Qt::CTRL | Qt::Key_0)},
                              {nullptr, {}, {}},
                              {"Show &Gridlines", SWActionNames::kToggleGridShown, {}},
                              {"Show &Toolbar", SWActionNames::kToggleToolbarShownAndValidate, {}},
                              {"Hide Tool &Panel", KZRibbonWindow::kToggleRibbonPanel, {}},
                          });
    // Ctrl++ too, for keyboards where "+" is the key beside "=".
    view->actions().first()->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    addMenu(bar, window, QStringLiteral("&Help"),
            {
                {"Send &Feedback…", SWActionNames::kFeedbackButtonDidClick, {}},
                {nullptr, {}, {}},
                {"&About", SWActionNames::kAboutMenuItemDidClick, {}},
            });
    // Help is the bar's last menu and About is its last item. A menu added after Help, or an item
    // added after About, would be retitled instead. The title becomes "&About " followed by the
    // bundle name.
    if (QAction* about = bar->actions().last()->menu()->actions().last())
        about->setText(QStringLiteral("&About %1").arg(name));
    platform::ActionRouter::shared().watch(bar);
    return bar;
}
