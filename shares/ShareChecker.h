#pragma once

// The checks of share links under one set of cloud rules, with their own pace.

#include <string>

#include "shares/CheckPace.h"
#include "shares/Clouds.h"
#include "shares/Verdict.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class CancelToken;
class HttpExchange;

struct ShareCheckerSetup {
    const CloudRules* rules = nullptr;  // null: ProcessCloudRules()
    CheckClock* clock = nullptr;        // null: SteadyCheckClock()
    // What the checks' requests go through; null: libcurl's.
    HttpExchange* exchange = nullptr;
};

// The checks of one set of rules with their own pace; CheckShare uses the
// process's one.
class ShareChecker {
  public:
    explicit ShareChecker(ShareCheckerSetup setup = {});

    // `exchange`, when not null, carries this check's requests instead of the setup's.
    [[nodiscard]] ShareVerdict Check(const Text& link, const Text& code, CancelToken* cancel,
                                     const ProxyChoice& proxy, HttpExchange* exchange = nullptr);
    [[nodiscard]] std::string HostOf(const Text& link) const;
    [[nodiscard]] CheckLimits LimitsOf(const Text& link) const;

  private:
    const CloudRules& rules_;
    CheckClock& clock_;
    HttpExchange& exchange_;
    CheckPace pace_;
};

}  // namespace trevolin
