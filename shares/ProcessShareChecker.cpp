#include "shares/ShareCheck.h"

namespace trevolin {

ShareChecker& ProcessShareChecker() {
    // Never destroyed: a worker thread may still be checking while the program ends.
    static ShareChecker* const checker = new ShareChecker;
    return *checker;
}

ShareVerdict CheckShare(const Text& link, const Text& code, CancelToken* cancel,
                        const ProxyChoice& proxy, HttpExchange* exchange) {
    return ProcessShareChecker().Check(link, code, cancel, proxy, exchange);
}

std::string CheckHostOf(const Text& link) { return ProcessShareChecker().HostOf(link); }

int CheckRequestsAtOnce(const Text& link) {
    return ProcessShareChecker().LimitsOf(link).requestsAtOnce;
}

}  // namespace trevolin
