#pragma once

#include "E2EHarness.h"

#include <QStringList>

#include <string>

// Keys as a user who works without a mouse presses them; each stop on the
// way is recorded for a failure's message.
struct KeyboardWalk {
    E2EHarness& h;
    QStringList stops;

    // One key; waits until the keyboard has moved on (a stop is known by
    // its name and its place).
    AccessibleControl press(const QString& key, const AccessibleControl& before)
    {
        h.key(key);
        AccessibleControl now = before;
        E2EHarness::waitUntil(
            [&] {
                now = h.focusedControl();
                return now.found && (now.name != before.name || now.extents != before.extents);
            },
            20000);
        stops << now.name;
        return now;
    }
    // Presses the key until the named control holds the keyboard; returns
    // what holds it at the end.
    AccessibleControl pressUntil(const QString& key, const QString& name, int most = 150)
    {
        AccessibleControl now = h.focusedControl();
        for (int i = 0; i < most && !(now.found && now.name == name); ++i)
            now = press(key, now);
        return now;
    }
    bool reaches(const QString& key, const QString& name, int most = 150) { return pressUntil(key, name, most).name == name; }
    std::string path() const { return stops.join(QStringLiteral(" | ")).toStdString(); }
};
