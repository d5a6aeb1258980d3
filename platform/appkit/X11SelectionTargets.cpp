#include "X11SelectionTargets.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

namespace {

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPointer<Reply> owned(Reply* reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

xcb_atom_t intern(xcb_connection_t* connection, const char* name)
{
    auto reply = owned(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name),
                                             nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The toolkit's own connection, for the questions that need no event back:
// who owns the clipboard, and whether the display reports its changes. Until
// another program owns it, no connection of our own is needed.
struct ToolkitDisplay {
    xcb_connection_t* connection = nullptr;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    // Whether the display tells the toolkit of every change of the
    // clipboard's owner (the XFIXES extension): its notice then forgets the
    // kept answer, and no key press has to ask the server who owns it.
    bool ownerChangesReported = false;

    explicit ToolkitDisplay(xcb_connection_t* toolkitConnection)
        : connection(toolkitConnection)
    {
        if (xcb_connection_has_error(connection))
            return;
        clipboard = intern(connection, "CLIPBOARD");
        static const char fixes[] = "XFIXES";
        auto extension = owned(
            xcb_query_extension_reply(connection, xcb_query_extension(connection, uint16_t(sizeof fixes - 1), fixes), nullptr));
        ownerChangesReported = extension && extension->present;
    }

    // The clipboard's owner (XCB_NONE for nobody); nothing when the server
    // did not say.
    std::optional<xcb_window_t> owner() const
    {
        auto reply = owned(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard),
                                                         nullptr));
        if (!reply)
            return std::nullopt;
        return reply->owner;
    }
};

// The toolkit's display, null when the program is not on an X display.
const ToolkitDisplay* toolkitDisplay()
{
    auto* const x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* const connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    static std::optional<ToolkitDisplay> display;
    if (!display || display->connection != connection)
        display.emplace(connection);
    return display->clipboard != XCB_ATOM_NONE ? &*display : nullptr;
}

// Our own connection to the toolkit's display, with a window that only
// receives the answers (the toolkit's connection would take those events).
struct Asker {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;

    bool open()
    {
        if (connection)
            return !xcb_connection_has_error(connection);
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection))
            return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return false;
        window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        clipboard = intern(connection, "CLIPBOARD");
        targets = intern(connection, "TARGETS");
        property = intern(connection, "VELUMO_SELECTION_TARGETS");
        return clipboard != XCB_ATOM_NONE && targets != XCB_ATOM_NONE && property != XCB_ATOM_NONE;
    }

    ~Asker()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    // The owner's TARGETS, or nothing when it does not answer in time.
    QStringList ask()
    {
        xcb_convert_selection(connection, window, clipboard, targets, property, XCB_CURRENT_TIME);
        xcb_flush(connection);
        QElapsedTimer timer;
        timer.start();
        bool answered = false;
        bool converted = false;
        while (!answered && timer.elapsed() < X11SelectionTargets::kAnswerTimeoutMs) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                    const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                    if (notify->requestor == window && notify->selection == clipboard) {
                        answered = true;
                        converted = notify->property != XCB_ATOM_NONE;
                    }
                }
                std::free(event);
                if (answered)
                    break;
            }
            if (answered || xcb_connection_has_error(connection))
                break;
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            const int left = X11SelectionTargets::kAnswerTimeoutMs - int(timer.elapsed());
            if (left > 0)
                ::poll(&fd, 1, left);
        }
        if (!converted)
            return {};
        auto reply = owned(xcb_get_property_reply(
            connection, xcb_get_property(connection, 1, window, property, XCB_ATOM_ATOM, 0, X11SelectionTargets::kMaxTargets),
            nullptr));
        if (!reply || reply->format != 32)
            return {};
        const int count = std::min(xcb_get_property_value_length(reply.get()) / 4, X11SelectionTargets::kMaxTargets);
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The names asked all at once.
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        cookies.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            cookies.push_back(xcb_get_atom_name(connection, atoms[i]));
        QStringList names;
        for (const xcb_get_atom_name_cookie_t& cookie : cookies) {
            auto name = owned(xcb_get_atom_name_reply(connection, cookie, nullptr));
            if (name)
                names << QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
        }
        return names;
    }
};

struct Kept {
    bool valid = false;
    xcb_window_t owner = XCB_NONE;
    QStringList types;
};

Kept& kept()
{
    static Kept answer;
    return answer;
}

} // namespace

bool X11SelectionTargets::clipboardHasNoOwner()
{
    const ToolkitDisplay* display = toolkitDisplay();
    return display && display->owner() == xcb_window_t(XCB_NONE);
}

QStringList X11SelectionTargets::offeredTypes(bool* ok)
{
    const ToolkitDisplay* display = toolkitDisplay();
    if (ok)
        *ok = display != nullptr;
    if (!display)
        return {};
    static Asker asker;
    static const bool watching = [] {
        // A new offer of the same owner comes with the toolkit's notice.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [] { invalidate(); });
        return true;
    }();
    (void)watching;
    Kept& answer = kept();
    // A round trip to the server on every key press waits for whatever the
    // server is busy with (another client's large read of the screen, say)
    // before the key may act.
    if (answer.valid && display->ownerChangesReported)
        return answer.types;
    const xcb_window_t owner = display->owner().value_or(XCB_NONE);
    if (answer.valid && answer.owner == owner)
        return answer.types;
    if (owner != XCB_NONE && !asker.open()) {
        if (ok)
            *ok = false;
        return {};
    }
    answer.owner = owner;
    answer.types = owner == XCB_NONE ? QStringList() : asker.ask();
    answer.valid = true;
    return answer.types;
}

void X11SelectionTargets::invalidate()
{
    kept().valid = false;
}

} // namespace platform
