/*
 * Answers whether an IPv4 destination can be reached by asking the kernel's routing table over
 * netlink. A host name is first resolved with getaddrinfo, and the any-address asks for a default
 * route instead. schedule() opens a second netlink socket subscribed to link, address and route
 * changes and hands it to a run loop. Each batch of notices is drained, the flags are read afresh
 * and compared with the last answer, and the callback fires only on a difference. The flags are
 * nullopt when the kernel could not be asked and 0 when it has no route.
 */
#include "NetworkReachability.h"

#include "RunLoop.h"
#include "RunLoopFdSource.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {
// What NLMSG_OK asks, with the signed remainder compared as such: the header
// fits what is left, and so does the whole message its length claims.
bool messageFits(const nlmsghdr* message, int remaining)
{
    // The remainder can go negative after NLMSG_NEXT steps past the data, so it is checked as an
    // int first. Example: with 20 bytes left, a message claiming 24 is refused rather than read
    // past the buffer.
    return remaining >= int(sizeof(nlmsghdr)) && message->nlmsg_len >= sizeof(nlmsghdr) &&
           message->nlmsg_len <= unsigned(remaining);
}


// A netlink request socket that gives up after a second: the kernel
// answers at once, so the bound only matters when something is broken.
int openRouteSocket()
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    // Without this bound, a recv on a kernel that never answers would block the caller of flags()
    // forever.
    timeval timeout {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_nl local {};
    local.nl_family = AF_NETLINK;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Room for one request: the header and route message (16 + 12 = 28 bytes) plus the RTA_DST
// attribute (RTA_LENGTH(4) = 8 bytes), 36 in all, inside the 32-byte attribute area.
struct RouteRequest {
    nlmsghdr header;
    rtmsg route;
    char attributes[32];
};

bool sendRequest(int fd, RouteRequest& request)
{
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    // A short send counts as a failure, so the caller reports nullopt rather than waiting for an
    // answer to half a request.
    return ::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
        == ssize_t(request.header.nlmsg_len);
}

// What a route says about its destination.
quint32 flagsForRoute(const rtmsg* route, int length)
{
    // A route of the local type means the address belongs to this machine.
    if (route->rtm_type == RTN_LOCAL)
        return NetworkReachability::Reachable | NetworkReachability::IsLocalAddress | NetworkReachability::IsDirect;
    // Unreachable, blackhole, prohibit and other route types all answer 0: the kernel knows the
    // address but will not carry traffic to it.
    if (route->rtm_type != RTN_UNICAST)
        return 0;
    bool gateway = false;
    int remaining = length;
    for (const rtattr* a = RTM_RTA(route); RTA_OK(a, remaining); a = RTA_NEXT(a, remaining)) {
        // Any next hop (gateway, via, or a multipath set) means the destination is reached through
        // another machine, so IsDirect is left out.
        if (a->rta_type == RTA_GATEWAY || a->rta_type == RTA_VIA || a->rta_type == RTA_MULTIPATH)
            gateway = true;
    }
    return NetworkReachability::Reachable | (gateway ? 0u : quint32(NetworkReachability::IsDirect));
}

// The route the kernel would take to the address; 0 when it has none.
std::optional<quint32> flagsForAddress(quint32 address)
{
    const int fd = openRouteSocket();
    if (fd < 0)
        return std::nullopt;
    RouteRequest request {};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_INET;
    request.route.rtm_dst_len = 32;
    // The attribute goes right after the aligned header and route message, which is where RTM_RTA
    // will look for it when the kernel parses the request.
    auto* destination = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
    destination->rta_type = RTA_DST;
    destination->rta_len = RTA_LENGTH(sizeof address);
    std::memcpy(RTA_DATA(destination), &address, sizeof address);
    // The length grows to cover the attribute. For example 28 aligned + 8 gives the 36 bytes that
    // sendRequest sends.
    request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_LENGTH(sizeof address);

    // This stays nullopt when nothing usable came back (a failed send, the one-second time-out, or
    // no route or error message), which callers can tell apart from 0.
    std::optional<quint32> result;
    alignas(nlmsghdr) char buffer[8192];
    if (sendRequest(fd, request)) {
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        if (received > 0) {
            int remaining = int(received);
            for (auto* m = reinterpret_cast<nlmsghdr*>(buffer); messageFits(m, remaining); m = NLMSG_NEXT(m, remaining)) {
                if (m->nlmsg_type == NLMSG_ERROR) {
                    // No route (unreachable network, no interface up) is an
                    // answer, not a failure.
                    result = 0;
                    break;
                }
                if (m->nlmsg_type == RTM_NEWROUTE) {
                    result = flagsForRoute(static_cast<rtmsg*>(NLMSG_DATA(m)), int(RTM_PAYLOAD(m)));
                    break;
                }
            }
        }
    }
    ::close(fd);
    return result;
}

// "Any route out": a default route in the main table.
std::optional<quint32> flagsForDefaultRoute()
{
    const int fd = openRouteSocket();
    if (fd < 0)
        return std::nullopt;
    RouteRequest request {};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    // NLM_F_DUMP asks for every IPv4 route instead of the single route to one destination.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_INET;

    std::optional<quint32> result;
    if (sendRequest(fd, request)) {
        quint32 flags = 0;
        bool done = false;
        // A dump comes in several datagrams; the routing table is finite,
        // and the receive time-out ends a kernel that stops answering.
        for (int datagrams = 0; !done && datagrams < 4096; ++datagrams) {
            alignas(nlmsghdr) char buffer[16384];
            const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
            if (received <= 0)
                break;
            int remaining = int(received);
            for (auto* m = reinterpret_cast<nlmsghdr*>(buffer); messageFits(m, remaining); m = NLMSG_NEXT(m, remaining)) {
                if (m->nlmsg_type == NLMSG_DONE || m->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(m));
                // The first unicast default route (prefix length 0) in the main table decides.
                // Later ones are ignored once Reachable is set, and other tables such as policy
                // tables are skipped.
                if (m->nlmsg_type == RTM_NEWROUTE && route->rtm_dst_len == 0 && route->rtm_table == RT_TABLE_MAIN
                    && route->rtm_type == RTN_UNICAST && !(flags & NetworkReachability::Reachable))
                    flags = flagsForRoute(route, int(RTM_PAYLOAD(m)));
            }
        }
        // Only a dump that ended with DONE or ERROR is trusted; a time-out part way through leaves
        // the result nullopt.
        if (done)
            result = flags;
    }
    ::close(fd);
    return result;
}

} // namespace

std::unique_ptr<NetworkReachability> NetworkReachability::createWithName(const QString& hostName)
{
    // An empty name gives no object at all.
    if (hostName.isEmpty())
        return nullptr;
    std::unique_ptr<NetworkReachability> r(new NetworkReachability());
    r->hostName_ = hostName;
    r->byName_ = true;
    return r;
}

std::unique_ptr<NetworkReachability> NetworkReachability::createWithAddress(const sockaddr_in& address)
{
    if (address.sin_family != AF_INET)
        return nullptr;
    std::unique_ptr<NetworkReachability> r(new NetworkReachability());
    // The address is kept in network byte order, as the route request and the INADDR_ANY check
    // below expect.
    r->address_ = address.sin_addr.s_addr;
    return r;
}

NetworkReachability::~NetworkReachability()
{
    // Invalidating the source stops its handler, which captures this object, from running after
    // the object is gone.
    if (source_)
        source_->invalidate();
    if (socket_ >= 0)
        ::close(socket_);
}

std::optional<quint32> NetworkReachability::flags() const
{
    quint32 address = address_;
    if (byName_) {
        addrinfo hints {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // A name that does not resolve answers 0 (unreachable), not nullopt. This lookup blocks,
        // and only its first IPv4 address is checked.
        if (::getaddrinfo(hostName_.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
            return 0u;
        address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        ::freeaddrinfo(found);
    } else if (address == htonl(INADDR_ANY)) {
        // The any-address stands for "is there any route out", answered from the default route.
        return flagsForDefaultRoute();
    }
    return flagsForAddress(address);
}

void NetworkReachability::setCallback(Callback callback)
{
    callback_ = std::move(callback);
}

bool NetworkReachability::schedule(RunLoop& loop, const QString& mode)
{
    // The notice socket and source are made once. Later calls only add the same source to another
    // loop or mode.
    if (!source_) {
        const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (fd < 0)
            return false;
        sockaddr_nl local {};
        local.nl_family = AF_NETLINK;
        // These groups cover the three kinds of change that can alter a route: links going up or
        // down, IPv4 addresses, and IPv4 routes.
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
            ::close(fd);
            return false;
        }
        socket_ = fd;
        source_ = RunLoopFdSource::create(fd, RunLoopFdSource::Readable, [this](int) { handleNotices(); });
        // The baseline is taken now, so the first notice reports only a real change. This is a
        // blocking lookup on the scheduling thread.
        lastFlags_ = flags();
    }
    source_->schedule(loop, mode);
    return true;
}

void NetworkReachability::unschedule(RunLoop& loop, const QString& mode)
{
    if (source_)
        source_->unschedule(loop, mode);
}

void NetworkReachability::handleNotices()
{
    // Drain the batch first: one change of the network comes as several
    // notices (link, address, routes) and is reported once.
    alignas(nlmsghdr) char buffer[16384];
    // The socket is non-blocking, so the loop ends on EAGAIN once the batch is read. The 1024
    // bound keeps a flood of notices from holding the loop.
    for (int reads = 0; reads < 1024; ++reads) {
        const ssize_t received = ::recv(socket_, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        // ENOBUFS means notices were lost: the flags are read afresh anyway.
        if (received <= 0)
            break;
    }
    const std::optional<quint32> current = flags();
    // Notices that leave the answer unchanged, such as an unrelated interface's address, are not
    // reported.
    if (current == lastFlags_)
        return;
    lastFlags_ = current;
    if (callback_)
        callback_(current.value_or(0));
}

} // namespace platform
