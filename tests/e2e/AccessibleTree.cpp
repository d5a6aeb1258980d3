/*
 * Reads a running program's accessibility tree over AT-SPI on a D-Bus connection of its own to the
 * accessibility bus. servicesOf maps a process id to the unique bus names it owns and caches them.
 * topLevels asks each of those names for its root's children and can narrow them to the window at
 * a given screen rectangle. find walks down from those top levels one level at a time, sending
 * every question of a level asynchronously before waiting on any. It then asks the matches for
 * description, role, value and extents in batches. All calls of one find share a single timeout
 * budget measured from its start.
 */
#include "AccessibleTree.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace {

// AT-SPI interfaces, the root object every service exposes, and the path that stands for "no
// object".
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
// Extents in screen coordinates.
constexpr uint kScreenCoordinates = 0;
// Bounds on one walk, so that a tree gone wrong cannot keep it going.
constexpr int kMaxDepth = 64;
// Caps the number of objects one walk collects; children past it are not recorded.
constexpr size_t kMaxObjects = 20000;
// The controls whose details are asked for at once: four questions each,
// well within the replies the bus lets one connection await.
constexpr size_t kDetailBatch = 1000;

// Never below 1, so once the budget is spent each further call gets a 1 ms timeout instead of a
// zero or negative one. For example, a 500 ms budget after 620 ms gives 1.
int remaining(const QElapsedTimer& timer, int timeoutMs)
{
    return int(std::max<qint64>(timeoutMs - timer.elapsed(), 1));
}

// Blocks until the reply or its timeout. Error replies and timeouts both give an empty list, which
// every caller reads as "no answer".
QList<QVariant> argumentsOf(QDBusPendingCall& call)
{
    call.waitForFinished();
    const QDBusMessage reply = call.reply();
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QList<QVariant>();
}

// An a(so) list of object references.
template <typename Reference>
QList<Reference> referencesIn(const QVariant& value)
{
    QList<Reference> references;
    // Any value that is not a marshalled array yields an empty list.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return references;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        // References to the null path stand for no object and are left out.
        if (path.path() != kNullPath)
            references.append({service, path.path()});
    }
    argument.endArray();
    return references;
}

// AT-SPI sends the state set as two 32-bit words. The first fills bits 0 to 31 and the second bits
// 32 to 63. Further words are ignored and missing ones leave zeros, so bit 25 (showing) comes from
// the first word.
quint64 statesIn(const QVariant& value)
{
    const QList<uint> words = qdbus_cast<QList<uint>>(value);
    quint64 states = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(words.size(), 2); ++i)
        states |= quint64(words.at(i)) << (32 * i);
    return states;
}

// Reads an (iiii) structure of x, y, width and height; anything else gives a null rectangle.
QRect rectIn(const QVariant& value)
{
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return {x, y, width, height};
}

// Property reads come back wrapped in a D-Bus variant, while GetRoleName returns a plain string,
// so both forms are accepted. No answer gives a null string.
QString textIn(const QList<QVariant>& arguments)
{
    if (arguments.isEmpty())
        return {};
    const QVariant& value = arguments.constFirst();
    if (value.canConvert<QDBusVariant>())
        return value.value<QDBusVariant>().variant().toString();
    return value.toString();
}

// Sent asynchronously so several extents can be awaited together; the coordinate type asks for
// screen coordinates.
QDBusPendingCall askExtents(QDBusConnection& bus, const QString& service, const QString& path, int timeoutMs)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(service, path, kComponent, QStringLiteral("GetExtents"));
    ask << kScreenCoordinates;
    return bus.asyncCall(ask, timeoutMs);
}

// An empty answer gives a null rectangle, which find later treats as not found.
QRect extentsIn(const QList<QVariant>& arguments)
{
    return arguments.isEmpty() ? QRect() : rectIn(arguments.constFirst());
}

} // namespace

// The object's address makes the connection name distinct per tree, so each tree has its own
// connection. Later code reopens it by that name.
AccessibleTree::AccessibleTree(const QString& accessibilityBusAddress)
    : m_connectionName(QStringLiteral("velumo-e2e-accessibility-%1").arg(quintptr(this)))
{
    QDBusConnection::connectToBus(accessibilityBusAddress, m_connectionName);
}

// Closes the named connection opened by the constructor.
AccessibleTree::~AccessibleTree()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

// False when the bus address given to the constructor could not be reached.
bool AccessibleTree::isConnected() const
{
    return QDBusConnection(m_connectionName).isConnected();
}

// Returns the cached names when the same process is asked for without askAgain.
QStringList AccessibleTree::servicesOf(qint64 processId, int timeoutMs, bool askAgain)
{
    if (processId == m_servicesProcess && !askAgain)
        return m_services;
    // Cleared before asking, so a failed or empty answer leaves no stale cache and the next call
    // asks again.
    m_servicesProcess = 0;
    m_services.clear();
    QElapsedTimer timer;
    timer.start();
    QDBusConnection bus(m_connectionName);
    const QString busService = QStringLiteral("org.freedesktop.DBus");
    const QString busPath = QStringLiteral("/org/freedesktop/DBus");
    const QDBusMessage names =
        bus.call(QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("ListNames")), QDBus::Block,
                 timeoutMs);
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
        return {};
    QStringList unique;
    std::vector<QDBusPendingCall> calls;
    // Only unique names (starting with ':') are asked for their process id. The pid questions are
    // all sent before any reply is read, and unique and calls stay index-aligned.
    for (const QString& name : names.arguments().constFirst().toStringList()) {
        if (!name.startsWith(QLatin1Char(':')))
            continue;
        QDBusMessage ask =
            QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("GetConnectionUnixProcessID"));
        ask << name;
        unique.append(name);
        calls.push_back(bus.asyncCall(ask, remaining(timer, timeoutMs)));
    }
    QStringList services;
    for (size_t i = 0; i < calls.size(); ++i) {
        const QList<QVariant> reply = argumentsOf(calls[i]);
        // A missing reply or another process's id leaves the name out.
        if (!reply.isEmpty() && reply.constFirst().toLongLong() == processId)
            services.append(unique.at(qsizetype(i)));
    }
    // A program that has not joined the bus yet is asked for again.
    if (!services.isEmpty()) {
        m_servicesProcess = processId;
        m_services = services;
    }
    return services;
}

// With a null window rectangle every top-level of the services is returned.
QList<AccessibleTree::Reference> AccessibleTree::topLevels(const QStringList& services, const QRect& window,
                                                           int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QDBusConnection bus(m_connectionName);
    std::vector<QDBusPendingCall> childCalls;
    for (const QString& service : services) {
        childCalls.push_back(bus.asyncCall(
            QDBusMessage::createMethodCall(service, kRootPath, kAccessible, QStringLiteral("GetChildren")),
            remaining(timer, timeoutMs)));
    }
    QList<Reference> windows;
    for (QDBusPendingCall& call : childCalls) {
        const QList<QVariant> reply = argumentsOf(call);
        if (!reply.isEmpty())
            windows += referencesIn<Reference>(reply.constFirst());
    }
    if (window.isNull())
        return windows;
    // The window is the one whose frame lies exactly where the display
    // has it; failing that, the one over the middle of it.
    std::vector<QDBusPendingCall> extentCalls;
    // All extents are asked for before any reply is read.
    for (const Reference& candidate : windows)
        extentCalls.push_back(askExtents(bus, candidate.service, candidate.path, remaining(timer, timeoutMs)));
    QList<Reference> exact;
    QList<Reference> over;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const QRect extents = extentsIn(argumentsOf(extentCalls[size_t(i)]));
        // Exact matches win. Only when there are none are the top-levels whose extents contain the
        // window's centre returned, possibly several or none.
        if (extents == window)
            exact.append(windows.at(i));
        else if (extents.contains(window.center()))
            over.append(windows.at(i));
    }
    return exact.isEmpty() ? over : exact;
}

QList<AccessibleControl> AccessibleTree::find(qint64 processId, const QString& name, const QRect& window,
                                              int timeoutMs, QStringList* shownNames)
{
    return find(processId, Query{name, window}, timeoutMs, shownNames);
}

// Gives the matching controls of the process, or an empty list when the connection is down or the
// id is not positive.
QList<AccessibleControl> AccessibleTree::find(qint64 processId, const Query& query, int timeoutMs,
                                              QStringList* shownNames)
{
    const QString& name = query.name;
    const QRect& window = query.window;
    QElapsedTimer timer;
    timer.start();
    QDBusConnection bus(m_connectionName);
    if (!bus.isConnected() || processId <= 0)
        return {};

    // One node of the walk; parent indexes objects and is -1 for a top-level.
    struct Object {
        Reference reference;
        int parent = -1;
        QString name;
        quint64 states = 0;
        bool matches = false;
        // Set on every ancestor of a match.
        bool holdsMatch = false;
    };
    std::vector<Object> objects;
    std::vector<int> level;
    // Read before servicesOf, which may replace the cache.
    const bool servicesKnown = processId == m_servicesProcess;
    // When cached services yield no top-levels, the names are asked for afresh once. When they
    // were not cached, servicesOf has just asked anyway, so there is nothing to retry.
    QList<Reference> tops = topLevels(servicesOf(processId, timeoutMs, false), window, remaining(timer, timeoutMs));
    // The program may have joined the bus anew since it was asked for.
    if (tops.isEmpty() && servicesKnown)
        tops = topLevels(servicesOf(processId, remaining(timer, timeoutMs), true), window, remaining(timer, timeoutMs));
    for (const Reference& top : std::as_const(tops)) {
        level.push_back(int(objects.size()));
        objects.push_back(Object{top, -1, QString(), 0, false, false});
    }

    // The walk ends when a level is empty, at depth 64, at the object cap, or when the timeout is
    // spent.
    for (int depth = 0; !level.empty() && depth < kMaxDepth && objects.size() < kMaxObjects; ++depth) {
        // The names and states of the whole level at once.
        std::vector<QDBusPendingCall> nameCalls;
        std::vector<QDBusPendingCall> stateCalls;
        for (const int index : level) {
            const Reference& object = objects[size_t(index)].reference;
            QDBusMessage askName = QDBusMessage::createMethodCall(object.service, object.path, kProperties, QStringLiteral("Get"));
            askName << kAccessible << QStringLiteral("Name");
            nameCalls.push_back(bus.asyncCall(askName, remaining(timer, timeoutMs)));
            stateCalls.push_back(bus.asyncCall(
                QDBusMessage::createMethodCall(object.service, object.path, kAccessible, QStringLiteral("GetState")),
                remaining(timer, timeoutMs)));
        }
        std::vector<int> shown;
        for (size_t i = 0; i < level.size(); ++i) {
            Object& object = objects[size_t(level[i])];
            object.name = textIn(argumentsOf(nameCalls[i]));
            const QList<QVariant> state = argumentsOf(stateCalls[i]);
            object.states = state.isEmpty() ? 0 : statesIn(state.constFirst());
            // Objects that do not show are skipped unless hiddenToo is set, and their children are
            // then never visited.
            if (!query.hiddenToo && !((object.states >> AccessibleControl::kShowing) & 1u))
                continue;
            shown.push_back(level[i]);
            if (shownNames && !object.name.isEmpty())
                shownNames->append(object.name);
            // Every bit of requiredStates must be set; zero requires nothing.
            const bool inStates = (object.states & query.requiredStates) == query.requiredStates;
            // A null name matches any non-empty name, and empty ones too with unnamedToo.
            // Otherwise the name must be equal, case included.
            const bool named = name.isNull() ? (query.unnamedToo || !object.name.isEmpty()) : object.name == name;
            if (inStates && named) {
                object.matches = true;
                // Marks each ancestor up to the top, so that a container matching the same name
                // can be dropped below.
                for (int up = object.parent; up >= 0; up = objects[size_t(up)].parent)
                    objects[size_t(up)].holdsMatch = true;
            }
        }
        // Then the children of what shows.
        std::vector<QDBusPendingCall> childCalls;
        for (const int index : shown) {
            const Reference& object = objects[size_t(index)].reference;
            childCalls.push_back(bus.asyncCall(
                QDBusMessage::createMethodCall(object.service, object.path, kAccessible, QStringLiteral("GetChildren")),
                remaining(timer, timeoutMs)));
        }
        std::vector<int> next;
        for (size_t i = 0; i < shown.size(); ++i) {
            const QList<QVariant> reply = argumentsOf(childCalls[i]);
            if (reply.isEmpty())
                continue;
            for (const Reference& child : referencesIn<Reference>(reply.constFirst())) {
                // Stops adding children once the cap is reached, even part way through one
                // object's children.
                if (objects.size() >= kMaxObjects)
                    break;
                next.push_back(int(objects.size()));
                objects.push_back(Object{child, shown[i], QString(), 0, false, false});
            }
        }
        level = std::move(next);
        // Ends after a full level once the budget is used, so results may stop short of the
        // deepest levels.
        if (timer.elapsed() >= timeoutMs)
            break;
    }

    // The details of the matches, many at once (within what the bus lets
    // one connection await).
    struct Details {
        const Object* object;
        QDBusPendingCall description;
        QDBusPendingCall role;
        QDBusPendingCall value;
        QDBusPendingCall extents;
    };
    // With a name asked for, a match that has a matching descendant is dropped, so the innermost
    // matches are kept. With a null name every match stays.
    std::vector<const Object*> matches;
    for (const Object& object : objects) {
        if (object.matches && !(object.holdsMatch && !name.isNull()))
            matches.push_back(&object);
    }
    QList<AccessibleControl> found;
    // Up to kDetailBatch matches are asked four questions each, and a batch is read in full before
    // the next is sent.
    for (size_t first = 0; first < matches.size(); first += kDetailBatch) {
        std::vector<Details> details;
        for (size_t i = first; i < std::min(matches.size(), first + kDetailBatch); ++i) {
            const Reference& reference = matches[i]->reference;
            QDBusMessage askDescription =
                QDBusMessage::createMethodCall(reference.service, reference.path, kProperties, QStringLiteral("Get"));
            askDescription << kAccessible << QStringLiteral("Description");
            QDBusMessage askValue =
                QDBusMessage::createMethodCall(reference.service, reference.path, kProperties, QStringLiteral("Get"));
            askValue << QStringLiteral("org.a11y.atspi.Value") << QStringLiteral("CurrentValue");
            details.push_back(Details{
                matches[i], bus.asyncCall(askDescription, remaining(timer, timeoutMs)),
                bus.asyncCall(QDBusMessage::createMethodCall(reference.service, reference.path, kAccessible,
                                                             QStringLiteral("GetRoleName")),
                              remaining(timer, timeoutMs)),
                bus.asyncCall(askValue, remaining(timer, timeoutMs)),
                askExtents(bus, reference.service, reference.path, remaining(timer, timeoutMs))});
        }
        for (Details& asked : details) {
            AccessibleControl control;
            control.extents = extentsIn(argumentsOf(asked.extents));
            control.description = textIn(argumentsOf(asked.description));
            control.role = textIn(argumentsOf(asked.role));
            // Objects without the Value interface or with a non-numeric value keep NaN.
            if (const QList<QVariant> answer = argumentsOf(asked.value); !answer.isEmpty()) {
                bool isNumber = false;
                const QVariant& held = answer.constFirst();
                const double number =
                    (held.canConvert<QDBusVariant>() ? held.value<QDBusVariant>().variant() : held).toDouble(&isNumber);
                if (isNumber)
                    control.value = number;
            }
            control.name = asked.object->name;
            control.states = asked.object->states;
            // Zero-sized extents count as not found. Such controls are kept only when hiddenToo is
            // set.
            control.found = !control.extents.isEmpty();
            if (control.found || query.hiddenToo)
                found.append(control);
        }
    }
    // A label names the control beside it: the control is what is meant.
    const auto isLabel = [](const AccessibleControl& control) { return control.role == QLatin1String("label"); };
    // Labels are removed only when a name was asked for and at least one non-label matched. When
    // all matches are labels they stay, and an empty list is left as it is.
    if (!name.isNull() && !std::all_of(found.cbegin(), found.cend(), isLabel))
        found.removeIf(isLabel);
    return found;
}
