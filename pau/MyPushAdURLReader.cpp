/*
 * Reads a whole resource, from a local file or by HTTP GET with redirects followed, all within one
 * deadline. read checks the address and then loops over hops. Each hop calls fetchOnce, which
 * opens a stream through the environment's proxy and collects the body on a private run-loop mode.
 * Collection stops at the end of the answer, an error, the size limit or the deadline, and the
 * body comes back with the response header. A 2xx answer returns the body; a 3xx other than 304
 * that has a Location sends the loop round again with the new address.
 */
#include "MyPushAdURLReader.h"

#include "platform/network/EnvironmentProxies.h"
#include "platform/network/HTTPMessage.h"
#include "platform/network/HTTPReadStream.h"
#include "platform/network/RunLoop.h"
#include "platform/foundation/RegularFile.h"

#include <chrono>

namespace {
// One request's outcome: done once the stream reached its end, failed on error, missing proxy,
// overflow or deadline; header is taken after the loop whatever the outcome.
struct Exchange {
    bool done = false;
    bool failed = false;
    QByteArray body;
    platform::HTTPMessage header;
};

Exchange fetchOnce(const QUrl& url, std::chrono::steady_clock::time_point deadline)
{
    using platform::HTTPReadStream;
    // A mode of its own, so running the loop here serves this stream's events and not sources
    // scheduled in other modes.
    static const QString mode = QStringLiteral("MyPushAdURLReaderMode");
    Exchange result;
    // Through the proxy the environment names, as every request of the
    // program goes: where only a proxy leads out, that is the only way.
    const std::optional<platform::ProxySettings> proxy = platform::EnvironmentProxies::proxyForURL(url);
    // No proxy settings for the URL means there is no way out, so the request is not tried at all.
    if (!proxy) {
        result.failed = true;
        return result;
    }
    auto stream = HTTPReadStream::create(platform::HTTPMessage::request(QStringLiteral("GET"), url));
    stream->setProxy(*proxy);
    platform::RunLoop& loop = platform::RunLoop::current();
    stream->setClient(HTTPReadStream::HasBytesAvailable | HTTPReadStream::ErrorOccurred | HTTPReadStream::EndEncountered,
                      [&result](HTTPReadStream& s, HTTPReadStream::Event event) {
                          switch (event) {
                          case HTTPReadStream::HasBytesAvailable:
                              // Drains in 64 KiB chunks and stops once the body passes kMaxBytes:
                              // a 5 MiB answer fails after the chunk that crosses 4 MiB.
                              while (s.hasBytesAvailable() && !result.failed) {
                                  result.body += s.read(65536);
                                  if (result.body.size() > MyPushAdURLReader::kMaxBytes)
                                      result.failed = true;
                              }
                              break;
                          case HTTPReadStream::EndEncountered:
                              result.done = true;
                              break;
                          case HTTPReadStream::ErrorOccurred:
                              result.failed = true;
                              break;
                          }
                      });
    stream->schedule(loop, mode);
    if (!stream->open())
        result.failed = true;
    // Runs the loop in slices of at most 500 ms and checks the deadline between them; the callback
    // sets done or failed, which ends the wait.
    while (!result.done && !result.failed) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            result.failed = true;
            break;
        }
        loop.runMode(mode, std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(500)), true);
    }
    result.header = stream->responseHeader();
    // The stream is unscheduled and its client cleared before closing, so the callback that holds
    // a reference to result is detached before result is returned.
    stream->unschedule(loop, mode);
    stream->setClient(0, nullptr);
    stream->close();
    return result;
}
} // namespace

std::optional<QByteArray> MyPushAdURLReader::read(const QUrl& address, double timeoutSeconds)
{
    // Invalid or relative addresses are refused; a local file skips the network and is read up to
    // kMaxBytes.
    if (!address.isValid() || address.isRelative())
        return std::nullopt;
    if (address.isLocalFile())
        return platform::RegularFile::readAll(address.toLocalFile(), kMaxBytes);
    // One deadline covers every hop, so a 10 s time-out spent mostly on a first redirect leaves
    // little for the next; a negative time-out becomes zero and the first fetch fails at once.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(qint64(std::max(0.0, timeoutSeconds) * 1000.0));
    QUrl url = address;
    // At most eleven fetches: the first plus kMaxRedirects redirects. The scheme is checked on
    // each hop, so a redirect to another scheme returns nothing.
    for (int redirects = 0; redirects <= kMaxRedirects; ++redirects) {
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return std::nullopt;
        const Exchange answer = fetchOnce(url, deadline);
        if (answer.failed || !answer.done)
            return std::nullopt;
        const int status = answer.header.statusCode();
        if (status >= 200 && status < 300)
            return answer.body;
        const QString location = answer.header.headerField(QStringLiteral("Location"));
        // Only 3xx answers with a Location are followed; 304 and 1xx, 4xx and 5xx end the read
        // with nothing.
        if (status < 300 || status >= 400 || status == 304 || location.isEmpty())
            return std::nullopt;
        // A relative Location such as "/ad/2" resolves against the current URL's scheme and host.
        url = url.resolved(QUrl(location));
    }
    // Reached when the eleventh fetch is still a redirect.
    return std::nullopt;
}
