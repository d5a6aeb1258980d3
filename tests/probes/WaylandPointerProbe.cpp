// A pointer for a headless Wayland compositor, moved and pressed by the
// test as a user's mouse would be: a compositor without input devices
// announces a seat without a pointer, so its clients never ask for pointer
// events. This one is a virtual device (the compositor's virtual-pointer
// protocol), and its events take the compositor's own path for a mouse,
// drags included (the compositor's seat commands send a client no motion
// while a button is held).
//
// Prints "ready" once the compositor has taken the pointer. Then reads
// commands, one a line, and answers each with "ok" once the compositor has
// handled it:
//     move X Y      the pointer to that point of the screen
//     press B       button B (1 left, 2 middle, 3 right) down
//     release B     and up
// It lets the pointer go when its standard input closes or it is told to end.
#include <wayland-client.h>

#include <poll.h>
#include <unistd.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The virtual-pointer protocol's two interfaces, as its description gives
// them (no package of the system ships that description).
extern const wl_interface virtualPointerInterface;

const wl_interface* createTypes[] = {&wl_seat_interface, &virtualPointerInterface};
const wl_interface* createWithOutputTypes[] = {&wl_seat_interface, &wl_output_interface, &virtualPointerInterface};
const wl_interface* noTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message managerRequests[] = {
    {"create_virtual_pointer", "?on", createTypes},
    {"destroy", "", noTypes},
    {"create_virtual_pointer_with_output", "2?o?on", createWithOutputTypes},
};
const wl_interface managerInterface = {"zwlr_virtual_pointer_manager_v1", 2, 3, managerRequests, 0, nullptr};

const wl_message pointerRequests[] = {
    {"motion", "uff", noTypes},
    {"motion_absolute", "uuuuu", noTypes},
    {"button", "uuu", noTypes},
    {"axis", "uuf", noTypes},
    {"frame", "", noTypes},
    {"axis_source", "u", noTypes},
    {"axis_stop", "uu", noTypes},
    {"axis_discrete", "uufi", noTypes},
    {"destroy", "", noTypes},
};
enum PointerRequest : uint32_t { kMotionAbsolute = 1, kButton = 2, kFrame = 4, kPointerDestroy = 8 };
const wl_interface virtualPointerInterface = {"zwlr_virtual_pointer_v1", 2, 9, pointerRequests, 0, nullptr};

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

void announce(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, managerInterface.name) == 0 && !globals->manager)
        globals->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
}

void withdraw(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {announce, withdraw};

uint32_t now()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Sends one command's events; false for a command it does not know.
bool perform(wl_proxy* pointer, const std::string& line, int screenWidth, int screenHeight)
{
    const uint32_t version = wl_proxy_get_version(pointer);
    int x = 0;
    int y = 0;
    int button = 0;
    if (std::sscanf(line.c_str(), "move %d %d", &x, &y) == 2) {
        if (x < 0 || y < 0 || x >= screenWidth || y >= screenHeight)
            return false;
        wl_proxy_marshal_flags(pointer, kMotionAbsolute, nullptr, version, 0, now(), uint32_t(x), uint32_t(y),
                               uint32_t(screenWidth), uint32_t(screenHeight));
    } else if (std::sscanf(line.c_str(), "press %d", &button) == 1 || std::sscanf(line.c_str(), "release %d", &button) == 1) {
        static const uint32_t codes[] = {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT};
        if (button < 1 || button > 3)
            return false;
        const uint32_t pressed = line.rfind("press", 0) == 0 ? 1 : 0;
        wl_proxy_marshal_flags(pointer, kButton, nullptr, version, 0, now(), codes[button - 1], pressed);
    } else {
        return false;
    }
    wl_proxy_marshal_flags(pointer, kFrame, nullptr, version, 0);
    return true;
}

volatile std::sig_atomic_t stopAsked = 0;
void askStop(int) { stopAsked = 1; }

} // namespace

int main(int argc, char** argv)
{
    // The screen's size: absolute positions are given as a share of it.
    const int screenWidth = argc > 2 ? std::atoi(argv[1]) : 0;
    const int screenHeight = argc > 2 ? std::atoi(argv[2]) : 0;
    if (screenWidth <= 0 || screenHeight <= 0) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, askStop);
    std::signal(SIGINT, askStop);
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display to connect to\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    if (wl_display_roundtrip(display) < 0 || !globals.seat || !globals.manager) {
        std::fprintf(stderr, "the compositor offers no seat or no virtual pointers\n");
        wl_display_disconnect(display);
        return 1;
    }
    wl_proxy* pointer = wl_proxy_marshal_flags(globals.manager, 0, &virtualPointerInterface,
                                               wl_proxy_get_version(globals.manager), 0, globals.seat, nullptr);
    if (!pointer || wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "the compositor refused the pointer\n");
        wl_display_disconnect(display);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // Answers the compositor meanwhile, so that it does not give up on
    // this client.
    pollfd watched[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    std::string pending;
    while (!stopAsked) {
        wl_display_flush(display);
        if (poll(watched, 2, 1000) < 0)
            continue;
        if (watched[0].revents & (POLLERR | POLLHUP))
            break;
        if ((watched[0].revents & POLLIN) && wl_display_dispatch(display) < 0)
            break;
        if (!(watched[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, size_t(got));
        // A line longer than any command is not one.
        if (pending.size() > 4096)
            break;
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const bool known = perform(pointer, line, screenWidth, screenHeight);
            // Handled once the compositor has answered what came after it.
            const bool handled = known && wl_display_roundtrip(display) >= 0;
            std::printf(handled ? "ok\n" : "refused\n");
            std::fflush(stdout);
        }
    }
    wl_proxy_marshal_flags(pointer, kPointerDestroy, nullptr, wl_proxy_get_version(pointer), WL_MARSHAL_FLAG_DESTROY);
    wl_display_roundtrip(display);
    wl_proxy_destroy(globals.manager);
    wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
