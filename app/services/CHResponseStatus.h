#pragma once

// Whether an HTTP status says the server answered with what was asked
// for. The services act on nothing else: an error page, a proxy's notice
// or a switch of protocols is no configuration, list or icon.
inline bool CHIsSuccessfulStatus(int statusCode)
{
    return statusCode >= 200 && statusCode < 300;
}
