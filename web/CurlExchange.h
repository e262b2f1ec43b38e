#pragma once

#include "web/HttpExchange.h"

namespace trevolin {

// The exchange over libcurl. It holds nothing of its own: each Send has its
// own transfer, and the idle connections kept between exchanges live in the
// process's ConnectionPool, so one CurlExchange may serve every thread.
class CurlExchange final : public HttpExchange {
public:
    [[nodiscard]] HttpResponse Send(const HttpRequest& request, CancelToken* cancel) override;
};

}  // namespace trevolin
