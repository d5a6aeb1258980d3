#pragma once

#include "AccessibleControl.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Reads a program's accessibility tree over the accessibility bus, as a
// screen reader would: the program is told apart by its process id, its
// windows by their extents, its controls by their accessible names.
//
// A walk visits only what shows on the screen (a hidden tab, a closed menu
// and all within them are skipped) and asks the program for a whole level of
// the tree at once, then for the details of every control found at once, so
// that a lookup costs a round trip per level rather than per control.
class AccessibleTree {
public:
    explicit AccessibleTree(const QString& accessibilityBusAddress);
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    bool isConnected() const;

    // The shown controls of the process named so, in tree order. window:
    // the screen rectangle of the one window to search (a null rectangle:
    // every window). When a control and one inside it share the name, only
    // the inner one counts (a tab bar bears its current tab's name), and a
    // label counts only when nothing else has the name.
    // shownNames, when given, receives every name that showed (to tell a
    // reader what was there instead).
    // A null name: every shown object that has a name, containers too.
    QList<AccessibleControl> find(qint64 processId, const QString& name, const QRect& window, int timeoutMs,
                                  QStringList* shownNames = nullptr);

    struct Query {
        // As for find above.
        QString name;
        QRect window;
        // Only objects in every one of these states (AccessibleControl's
        // bit numbers) count.
        quint64 requiredStates = 0;
        // The walk goes on below objects that do not show, and reports
        // them: what a reader that walks the whole tree would come across.
        bool hiddenToo = false;
        // With no name asked for, objects without a name count too.
        bool unnamedToo = false;
    };
    QList<AccessibleControl> find(qint64 processId, const Query& query, int timeoutMs,
                                  QStringList* shownNames = nullptr);

private:
    struct Reference {
        QString service;
        QString path;
    };
    // The program's connections to the bus, asked of the bus once for the
    // process and again when its windows are not to be found through them.
    QStringList servicesOf(qint64 processId, int timeoutMs, bool askAgain);
    QList<Reference> topLevels(const QStringList& services, const QRect& window, int timeoutMs);

    QString m_connectionName;
    qint64 m_servicesProcess = 0;
    QStringList m_services;
};
