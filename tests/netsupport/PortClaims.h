#pragma once

// Ports the test servers listen on, claimed across every test process of
// the machine. A process asks the system for a free port and hands it to
// a server it starts a moment later; another test process running beside
// it can be handed the same port in that moment, and the two servers then
// clash: the later one fails to listen, and its clients talk to the other
// (a proxy test's requests reach another test's web server). A claim is a
// file named after the port in a folder every test process shares, made
// only if it is not there yet; the process's claims go when it ends, and
// a claim whose process has ended (one that crashed) is taken over.
class PortClaims {
public:
    PortClaims() = delete;

    // Whether this process now holds `port`: false when another living
    // process claimed it. A folder that cannot be written claims nothing
    // and refuses nothing (true).
    static bool claim(int port);
};
