#pragma once

#include <QStringList>

namespace platform {

// The types another program offers on the X clipboard, asked of the X
// server on a connection of our own: the toolkit's clipboard, asked again
// about the same offer, matches it against every image reader it has and
// loads them all (nine plug-ins for a line of text). Menu validation asks
// at every key press and mouse move; the answer is kept until the toolkit
// reports a change (on a display that reports every change of owner), or
// else until the clipboard changes hands.
class X11SelectionTargets {
public:
    // How long an owner may take to list its types before it counts as
    // offering none (until the clipboard changes).
    static constexpr int kAnswerTimeoutMs = 300;
    static constexpr int kMaxTargets = 256;

    // The MIME types (and the X names, such as "UTF8_STRING") another
    // program offers; empty when nobody owns the clipboard, when the
    // owner does not answer, or when the program is not on an X display.
    // ok (when given) is false in the last case.
    static QStringList offeredTypes(bool* ok = nullptr);
    // Whether the X server knows nobody who holds the clipboard; false when
    // it does not say, or when the program is not on an X display.
    static bool clipboardHasNoOwner();
    // Forgets the kept answer.
    static void invalidate();
};

} // namespace platform
