#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// The visible windows a process has on a display, read from the display
// server over a connection of the test's own, as `xdotool search --all
// --onlyvisible --pid P --name PATTERN` finds them: the ids (in decimal) of
// the mapped windows whose _NET_WM_PID is the process and whose name
// matches the pattern (a regular expression, case ignored; an empty one
// matches any name): from the root down, a window's matching children (in
// the server's stacking order) before what those children hold. A search by
// name passes over the windows the program left untitled (menus, tool tips):
// the toolkit shows the program's name in their stead.
//
// The tests poll for windows many times a second; starting a tool for each
// look forks the whole test process, which under the sanitizers costs as
// much as the program's own start.
class WindowSearch {
public:
    // Empty also when the display cannot be reached (reached, when given,
    // tells which).
    static QStringList visibleWindows(const QString& display, pid_t pid, const QString& namePattern,
                                      bool* reached = nullptr);
};
