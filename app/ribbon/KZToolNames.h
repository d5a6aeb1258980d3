#pragma once

#include <QString>

// What people call each tool. The program knows a tool by its label (the
// registry's key, the toolbox's current tool, the shape table's kind), and
// some labels are words of the program ("KZText", "pentacle",
// "rectangleMessage"); screen readers, tool tips and the ribbon's controls
// use these names instead.
class KZToolNames {
public:
    KZToolNames() = delete;

    // The name of the tool with that label; a label with no name of its
    // own is returned as it is.
    static QString nameForLabel(const QString& label);
};
