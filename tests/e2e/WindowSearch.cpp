#include "WindowSearch.h"

#include "XcbHandles.h"

#include <QRegularExpression>

#include <xcb/xcb.h>

#include <cstring>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The atoms a search reads, interned once per connection.
struct Atoms {
    xcb_atom_t pid = XCB_ATOM_NONE;
    xcb_atom_t netName = XCB_ATOM_NONE;
    xcb_atom_t utf8 = XCB_ATOM_NONE;
};

QString textOf(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 8)
        return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
    const int length = xcb_get_property_value_length(reply);
    return QString::fromUtf8(bytes, length);
}

// What is asked of one window, sent together and answered together.
struct Questions {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t netName;
    xcb_get_property_cookie_t name;
};

class Search {
public:
    Search(xcb_connection_t* connection, pid_t pid, const QString& namePattern)
        : m_connection(connection)
        , m_atoms{atom(connection, "_NET_WM_PID"), atom(connection, "_NET_WM_NAME"), atom(connection, "UTF8_STRING")}
        , m_pid(pid)
        , m_anyName(namePattern.isEmpty())
        , m_pattern(namePattern, QRegularExpression::CaseInsensitiveOption)
    {
    }

    // The parent's matching children, then what each child holds, a child
    // at a time. The depth is bounded against a server that answers nonsense.
    void under(xcb_window_t parent, int depth = 0)
    {
        if (depth > 64)
            return;
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr));
        if (!tree)
            return;
        const xcb_window_t* first = xcb_query_tree_children(tree.get());
        const std::vector<xcb_window_t> children(first, first + xcb_query_tree_children_length(tree.get()));
        std::vector<Questions> questions;
        questions.reserve(children.size());
        for (xcb_window_t window : children) {
            questions.push_back(
                {xcb_get_window_attributes(m_connection, window),
                 xcb_get_property(m_connection, 0, window, m_atoms.pid, XCB_ATOM_CARDINAL, 0, 1),
                 xcb_get_property(m_connection, 0, window, m_atoms.netName, m_atoms.utf8, 0, 4096),
                 xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096)});
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (matches(questions[i]))
                m_found << QString::number(children[i]);
        }
        for (xcb_window_t child : children)
            under(child, depth + 1);
    }

    QStringList found() const { return m_found; }

private:
    bool matches(const Questions& asked) const
    {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, asked.attributes, nullptr));
        XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(m_connection, asked.pid, nullptr));
        XcbReply<xcb_get_property_reply_t> netName(xcb_get_property_reply(m_connection, asked.netName, nullptr));
        XcbReply<xcb_get_property_reply_t> name(xcb_get_property_reply(m_connection, asked.name, nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return false;
        if (!pid || pid->format != 32 || xcb_get_property_value_length(pid.get()) < 4 ||
            *static_cast<const uint32_t*>(xcb_get_property_value(pid.get())) != uint32_t(m_pid))
            return false;
        if (m_anyName)
            return true;
        if (isUntitled(name.get()))
            return false;
        const QString title = netName && netName->value_len ? textOf(netName.get()) : textOf(name.get());
        return m_pattern.match(title).hasMatch();
    }

    // The toolkit names a window that has no title of its own (an open
    // menu, a tool tip, a list that drops down) after the program in
    // _NET_WM_NAME, which makes it look like the program's alerts, titled
    // with the program's name; WM_NAME keeps the title the program gave,
    // empty for those. A search for an alert must not take the File menu,
    // up for a moment before the alert comes, for it.
    static bool isUntitled(const xcb_get_property_reply_t* name)
    {
        return name && name->type != XCB_ATOM_NONE && xcb_get_property_value_length(name) == 0;
    }

    xcb_connection_t* m_connection;
    Atoms m_atoms;
    pid_t m_pid;
    bool m_anyName;
    QRegularExpression m_pattern;
    QStringList m_found;
};

} // namespace

QStringList WindowSearch::visibleWindows(const QString& display, pid_t pid, const QString& namePattern, bool* reached)
{
    XcbConnection connection(xcb_connect(display.toLocal8Bit().constData(), nullptr));
    if (reached)
        *reached = !xcb_connection_has_error(connection.get());
    if (xcb_connection_has_error(connection.get()))
        return {};
    Search search(connection.get(), pid, namePattern);
    search.under(xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root);
    return search.found();
}
