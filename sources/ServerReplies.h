#pragma once

// A search server's two small answers besides the search: the login's token
// and the health check. Pure: status and body in, a value out.

#include <string>
#include <string_view>

namespace trevolin {

struct LoginReply {
    bool ok = false;
    std::string token;  // when ok
    // When not ok: the server's own words ("用户名或密码错误"), one line, or
    // what else went wrong with the answer.
    std::string error;
};

// POST /api/auth/login: {"token":...} on success, 401 {"error":...} when refused.
[[nodiscard]] LoginReply ParseLoginReply(int httpStatus, std::string_view body);

struct HealthReply {
    bool ok = false;
    std::string error;  // one line, when not ok
    bool authEnabled = false;
    long long channels = 0;
    long long plugins = 0;
};

// GET /api/health: {"status":"ok","auth_enabled":false,"channels_count":N,"plugin_count":M}.
[[nodiscard]] HealthReply ParseHealthReply(int httpStatus, std::string_view body);

}  // namespace trevolin
