#pragma once

#include <QPalette>

// The program's dark colours as a palette for the toolkit's own windows: the
// open and save panels, the font and colour panels and the alerts would
// otherwise take the toolkit's light palette and show light inside the dark
// program.
//
// Only those window kinds take it. The application's palette stays as it
// was, because what is drawn over the picture (the handles and the frame of
// an element, the text being typed, the grid) takes its colours from there
// and must look the same whatever the panels look like.
class SWDarkPalette {
public:
    static QPalette make();
    // Gives make() to every panel and alert made from now on, and to those
    // already open.
    static void applyToPanels();
};
