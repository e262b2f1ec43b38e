#include "shares/CheckRequester.h"

#include "text/CodePage.h"
#include "text/TextOps.h"
#include "web/ResponseHeaders.h"
#include "web/WebAccess.h"

namespace trevolin {

std::string Answer::Failure() const {
    return Cp936ToUtf8(statusLine) +
           (errorDetail.empty() ? "" : " (" + Cp936ToUtf8(errorDetail) + ")");
}

Answer Requester::Send(const Text& url, HttpMethod method, const Text& body, const Text& headers) {
    Answer unsent;
    switch (pace_.Wait(paceKey_, limits_, cancel_)) {
        case CheckPace::Turn::Resting:
            unsent.unsent = Answer::Unsent::Resting;
            return unsent;
        case CheckPace::Turn::Cancelled:
            unsent.unsent = Answer::Unsent::Cancelled;
            return unsent;
        case CheckPace::Turn::Go:
            break;
    }
    // The check's time runs from its first request; a later one gets what is left.
    const CheckClock::TimePoint now = clock_.Now();
    if (!deadline_) deadline_ = now + std::chrono::seconds(limits_.deadlineSeconds);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - now);
    if (left <= std::chrono::milliseconds(0)) {
        unsent.unsent = Answer::Unsent::PastDeadline;
        return unsent;
    }
    HttpRequest request;
    request.method = method;
    request.url = url;
    // The request routine's lines, so the services see what they always saw.
    request.headerLines = RequestHeaderLines(headers, {});
    request.body = TextToBytes(body);
    request.proxy = ProxyFor(proxy_, url);
    request.timeout = left;
    request.deadline = left;
    request.maxBody = static_cast<std::size_t>(limits_.maxBodyKiB) * 1024;
    request.redirects = RedirectPolicy::None;
    HttpResponse reply = exchange_.Send(request, cancel_);
    // A body cut at the limit is the prefix the verdict is made from, not a failure.
    const bool truncated = reply.cutShort && reply.error != HttpError::TooLarge;
    return Answer{Answer::Unsent::No,
                  reply.status,
                  ResponseStatusText(reply),
                  std::move(reply.detail),
                  RedirectTargetOf(reply.headerBlock).value_or(Text()),
                  std::move(reply.headerBlock),
                  std::move(reply.body),
                  truncated,
                  reply.error};
}

}  // namespace trevolin
