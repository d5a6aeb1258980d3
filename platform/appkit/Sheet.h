#pragma once

#include <QList>
#include <QPoint>
#include <QSize>

#include <functional>

class QDialog;
class QWidget;

namespace platform {

// Window-modal dialogs that belong to one window: shown over its top edge,
// below the menu and tool bars, centred across it. Only that window is
// blocked while a sheet is open.
class Sheet {
public:
    // Shows the dialog as a sheet of the window and returns at once; didEnd
    // gets the dialog's result code when it closes. The dialog is not
    // deleted (its owner decides).
    static void begin(QDialog* sheet, QWidget* window, std::function<void(int)> didEnd);
    // Where a sheet of that size opens: its top-left corner in global
    // coordinates, at the top edge of the window's content area.
    static QPoint position(QWidget* window, const QSize& sheetSize);
    // Sheets currently open over any window.
    static QList<QDialog*> openSheets();
    static bool isSheet(const QWidget* widget);

    // Makes a dialog (a sheet, an alert) one of the window's: a window of
    // its own that the window system keeps with that window (its transient
    // parent, of the dialog type). Where the program is an X client of a
    // Wayland compositor, whose window manager may place a dialog where it
    // likes whatever its parent (a tiling one centres it on the screen), the
    // dialog is not the window manager's: the program puts it over its window
    // itself and gives it the keyboard while it is up. It is then a plain
    // window of the program's, with no transient parent, so that the
    // compositor, as it closes, gives the keyboard back to the window it had
    // focused before (with a parent, it hands its own keyboard to the parent's
    // surface but leaves the X server's focus nowhere).
    static void attachToWindow(QDialog* dialog, QWidget* window);
    // Whether the program places the dialogs it attaches itself.
    static bool placesDialogsItself();
};

} // namespace platform
