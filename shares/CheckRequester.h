#pragma once

// The requests of one check: each waits its turn in its cloud's pace, all
// end by the check's deadline, and each reads the start of its body only.

#include <optional>
#include <string>

#include "shares/CheckPace.h"
#include "shares/Clouds.h"
#include "text/Text.h"
#include "web/HttpExchange.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class CancelToken;

// One response, whole or not.
struct Answer {
    // Why no request was sent.
    enum class Unsent { No, Resting, Cancelled, PastDeadline };
    Unsent unsent = Unsent::No;
    int status = 0;
    Text statusLine;  // "404 Not Found", or the routine's error text
    Text errorDetail;
    Text location;
    Text headers;
    Bytes body;              // at most the check's body limit: the start of a longer one
    bool truncated = false;  // broken off before the body ended or the limit was reached
    HttpError error = HttpError::None;

    // UTF-8: the status line, with the error's detail when there is one.
    [[nodiscard]] std::string Failure() const;
};

// Sends a check's requests, each after its turn in the cloud's pace, all
// within the check's deadline, reading the start of each body only.
class Requester {
  public:
    Requester(HttpExchange& exchange, const ProxyChoice& proxy, CancelToken* cancel,
              CheckPace& pace, std::string paceKey, const CheckLimits& limits, CheckClock& clock)
        : exchange_(exchange),
          proxy_(proxy),
          cancel_(cancel),
          pace_(pace),
          paceKey_(std::move(paceKey)),
          limits_(limits),
          clock_(clock) {}

    // Redirects are never followed by the transfer: a rule reads them, and
    // a check pointed at a test server must not be led anywhere else.
    Answer Get(const Text& url, const Text& headers = {}) {
        return Send(url, HttpMethod::Get, {}, headers);
    }
    Answer Post(const Text& url, const Text& body, const Text& headers) {
        return Send(url, HttpMethod::Post, body, headers);
    }

  private:
    Answer Send(const Text& url, HttpMethod method, const Text& body, const Text& headers);

    HttpExchange& exchange_;
    const ProxyChoice& proxy_;
    CancelToken* cancel_;
    CheckPace& pace_;
    std::string paceKey_;
    const CheckLimits& limits_;
    CheckClock& clock_;
    std::optional<CheckClock::TimePoint> deadline_;
};

}  // namespace trevolin
