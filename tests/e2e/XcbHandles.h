#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Owners for what the X protocol library hands out: replies to be freed
// and connections to be closed, whichever way a function returns.
struct XcbFreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, XcbFreeReply>;

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;
