/*
 * Builds NetworkError values for the four domains. Each factory pairs the domain's name with the
 * code and, when the caller passes no description, fills in a stock English text for that code;
 * posix() always takes its text from strerror. isConnectionLost() recognizes a dropped connection
 * in both the POSIX and the network domain, so a caller tests one method whichever layer saw the
 * socket close.
 */
#include "NetworkError.h"

#include <cerrno>
#include <cstring>

namespace platform {

// Callers classify errors by comparing against these strings (isSecurityProblem,
// isConnectionLost), so changing one changes how existing errors are sorted.
const QString NetworkError::PosixDomain = QStringLiteral("POSIX");
const QString NetworkError::NetworkDomain = QStringLiteral("Network");
const QString NetworkError::SecurityDomain = QStringLiteral("OSStatus");
const QString NetworkError::HTTPDomain = QStringLiteral("HTTP");

bool NetworkError::isConnectionLost() const
{
    // Only these three errno values count as lost. A refused connect (ECONNREFUSED) is not among
    // them, since no connection was ever made.
    if (domain == PosixDomain)
        return code == EPIPE || code == ENOTCONN || code == ECONNRESET;
    return domain == NetworkDomain && code == ConnectionLost;
}

NetworkError NetworkError::posix(int errnoValue)
{
    // The text is built from the C library's message for this errno in the current locale, decoded
    // with the local 8-bit codec.
    return { PosixDomain, errnoValue, QString::fromLocal8Bit(std::strerror(errnoValue)) };
}

NetworkError NetworkError::network(NetworkCode code, const QString& description)
{
    QString text = description;
    // A description the caller gives is kept as it is; only an empty one is replaced by the stock
    // text for the code.
    if (text.isEmpty()) {
        switch (code) {
        case BadURL: text = QStringLiteral("The request cannot be sent to this URL"); break;
        case HostNotFound: text = QStringLiteral("The host could not be found"); break;
        case CannotConnectToHost: text = QStringLiteral("Could not connect to the host"); break;
        case ConnectionLost: text = QStringLiteral("The connection was lost"); break;
        case BadServerResponse: text = QStringLiteral("The server sent a malformed response"); break;
        case HeaderTooLarge: text = QStringLiteral("The response header is too large"); break;
        case BodyCutShort: text = QStringLiteral("The connection was closed before the end of the response body"); break;
        case ProxyHandshakeFailed: text = QStringLiteral("The proxy refused the connection"); break;
        case RequestBodyFailed: text = QStringLiteral("The request body could not be read"); break;
        case ChunkLineTooLarge: text = QStringLiteral("A chunk line of the response is too large"); break;
        case TrailerTooLarge: text = QStringLiteral("The trailer of the response is too large"); break;
        case ResponseTooLarge: text = QStringLiteral("The response body is larger than the request allows"); break;
        case ProxyRefusedTunnel: text = QStringLiteral("The proxy refused the tunnel"); break;
        }
    }
    return { NetworkDomain, int(code), text };
}

NetworkError NetworkError::security(SecurityCode code, const QString& description)
{
    // Every security code shares this one generic text unless the caller describes the failure.
    return { SecurityDomain, int(code), description.isEmpty() ? QStringLiteral("Secure connection failed") : description };
}

NetworkError NetworkError::http(HTTPCode code, const QString& description)
{
    // As in network(): an explicit description wins, and an empty one gets the text for the
    // authentication outcome.
    QString text = description;
    if (text.isEmpty()) {
        switch (code) {
        case AuthenticationTypeUnsupported: text = QStringLiteral("The server asks for an authentication scheme this client does not speak"); break;
        case BadUserName: text = QStringLiteral("The user name was not accepted"); break;
        case BadPassword: text = QStringLiteral("The password was not accepted"); break;
        }
    }
    return { HTTPDomain, int(code), text };
}

} // namespace platform
