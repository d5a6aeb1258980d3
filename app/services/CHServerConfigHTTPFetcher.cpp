#include "CHServerConfigFetcher.h"

#include "CHResponseStatus.h"
#include "CHServiceLimits.h"
#include "VNHTTPRequest.h"

#include "platform/network/NetworkError.h"

namespace {
// An answer larger than any configuration, as it came or once inflated:
// the file is unreadable rather than the exchange broken.
bool isOversizedBody(const VNError& error)
{
    if (error.domain != QLatin1String(VNHTTPRequestErrorDomain))
        return false;
    if (error.code == VNHTTPRequest::CompressionError)
        return true;
    return error.underlyingError && error.underlyingError->domain == platform::NetworkError::NetworkDomain
        && error.underlyingError->code == platform::NetworkError::ResponseTooLarge;
}

// Fetches the file with one GET through the program's HTTP client; both
// outcomes arrive on the main thread as the request's blocks.
class CHServerConfigHTTPFetcher : public CHServerConfigFetcher {
public:
    void fetch(const QUrl& url, Completion completion) override
    {
        VNHTTPRequest::setShouldUpdateNetworkActivityIndicator(false);
        auto request = VNHTTPRequest::requestWithURL(url);
        request->setDefaultResponseEncoding("UTF-8");
        // The request keeps the body, inflated when the server sent it
        // compressed; one larger than any configuration (as sent or as
        // inflated) stops the download instead of filling memory.
        request->setMaxResponseBodySize(quint64(CHServiceLimits::kConfigBodyBytes));
        // The blocks reach the request weakly: it holds them, and the queue
        // and the network thread keep it alive while it runs.
        std::weak_ptr<VNHTTPRequest> weak = request;
        request->setCompletionBlock([weak, completion] {
            Result result;
            // Only the server's successful answer is a configuration; any
            // other reads as none.
            if (auto r = weak.lock(); r && CHIsSuccessfulStatus(r->responseStatusCode())) {
                const QByteArray body = r->responseData();
                if (!body.isEmpty())
                    result.body = body;
            }
            completion(result);
        });
        request->setFailedBlock([weak, completion] {
            Result result;
            auto r = weak.lock();
            const std::optional<VNError> error = r ? r->error() : std::nullopt;
            // No configuration is that large: it reads as an unreadable one.
            if (error && isOversizedBody(*error)) {
                completion(result);
                return;
            }
            result.error = error ? *error
                                 : VNHTTPRequest::requestError(VNHTTPRequest::ConnectionFailureErrorType,
                                       QStringLiteral("A connection failure occurred"));
            completion(result);
        });
        request->startAsynchronous();
    }
};
} // namespace

std::unique_ptr<CHServerConfigFetcher> CHServerConfigFetcher::makeHTTPFetcher()
{
    return std::make_unique<CHServerConfigHTTPFetcher>();
}
