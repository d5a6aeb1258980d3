#pragma once

#include <QPalette>

// The program's dark colours as a palette for the whole application: the
// open and save panels, the font panel and the alerts are the toolkit's own
// dialogs, and they take the application's palette, so they match the dark
// document windows instead of showing light inside them.
class SWDarkPalette {
public:
    static QPalette make();
};
