#include "sources/SearchServer.h"

#include <nlohmann/json.hpp>

#include "sources/ServerAnswer.h"
#include "sources/ServerFields.h"
#include "sources/ServerKeys.h"
#include "sources/ServerReplies.h"
#include "web/HttpExchange.h"
#include "web/UrlEscape.h"

namespace trevolin {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long 测试连接 waits for a server.
constexpr milliseconds kHealthWait{15000};

// One line of what the HTTP layer says when no whole answer came. The
// layer's words name the address without credentials, and the request
// carries none but the token, which curl never quotes.
std::string ExchangeFailure(const HttpResponse& response) {
    const std::string detail = ShortLine(response.detail, 160);
    const auto with = [&detail](std::string words) {
        return detail.empty() ? words : words + "：" + detail;
    };
    switch (response.error) {
        case HttpError::TimedOut:
            return "等待超时";
        case HttpError::Cancelled:
            return "已取消";
        case HttpError::CouldNotConnect:
            return with("连接失败");
        case HttpError::NoResponse:
            return with("服务器没有回答");
        case HttpError::ReadFailed:
            return with("回答没有收完");
        case HttpError::BadUrl:
            return "地址不对";
        case HttpError::Setup:
            return with("网络库出错");
        case HttpError::TooLarge:
        case HttpError::None:
            break;
    }
    return with("请求失败");
}

// Whether a response came whole enough to be read: a status and a body that
// either arrived or was stopped at the size limit.
bool Answered(const HttpResponse& response) {
    return response.status != 0 &&
           (response.error == HttpError::None || response.error == HttpError::TooLarge);
}

milliseconds Left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    return left < milliseconds{1} ? milliseconds{0} : left;
}

HttpRequest RequestTo(const Text& url, const ProxyChoice& proxy, milliseconds wait) {
    HttpRequest request;
    request.url = url;
    request.proxy = ProxyFor(proxy, url);
    // A search may be silent for as long as its plugins take: the one limit
    // is the caller's wait, for the connect and silence as for the whole.
    request.timeout = wait;
    request.deadline = wait;
    request.maxBody = kMostServerAnswerBytes;
    request.headerLines = "Accept: application/json\r\n";
    return request;
}

Text SearchUrl(const Text& base, const SourceQuery& query) {
    Text url = base + "api/search?kw=" + PercentEncode(query.keyword) + "&res=merge&src=all";
    std::string keys;
    for (const std::string& cloud : query.clouds) {
        const std::string key = ServerKeyOfCloudId(cloud);
        // A net disk the servers have no key for ("other") cannot be asked
        // for beside the others: every row is asked for, and the caller
        // chooses among them.
        if (key.empty()) return url;
        if ((',' + keys + ',').find(',' + key + ',') != std::string::npos) continue;
        keys += (keys.empty() ? "" : ",") + key;
    }
    if (!keys.empty()) url += "&cloud_types=" + PercentEncode(keys);
    return url;
}

SourceAnswer Failed(std::string error) {
    SourceAnswer answer;
    answer.error = std::move(error);
    return answer;
}

}  // namespace

struct SearchServer::LoginOutcome {
    bool ok = false;
    std::string token;
    bool refused = false;  // the server said no to the user and password
    std::string error;     // one line, when not ok
};

SearchServer::SearchServer(ServerAddress address) : address_(std::move(address)) {}

std::string SearchServer::HeldToken() const {
    std::lock_guard lock(tokenMutex_);
    return token_;
}

SearchServer::LoginOutcome SearchServer::Login(const std::string& stale, const ProxyChoice& proxy,
                                               HttpExchange& exchange, CancelToken* cancel,
                                               Clock::time_point deadline) {
    std::lock_guard serial(loginMutex_);
    LoginOutcome outcome;
    {
        // Another thread may have logged in while this one waited.
        std::string held = HeldToken();
        if (!held.empty() && held != stale) {
            outcome.ok = true;
            outcome.token = std::move(held);
            return outcome;
        }
    }
    const milliseconds left = Left(deadline);
    if (left == milliseconds{0}) {
        outcome.error = "等待超时";
        return outcome;
    }
    HttpRequest request = RequestTo(address_.base + "api/auth/login", proxy, left);
    request.method = HttpMethod::Post;
    request.headerLines += "Content-Type: application/json\r\n";
    const nlohmann::json credentials{{"username", address_.user}, {"password", address_.password}};
    // Invalid UTF-8 in the credentials is replaced rather than thrown about.
    request.body = Bytes(credentials.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    const HttpResponse response = exchange.Send(request, cancel);
    if (!Answered(response) || response.error == HttpError::TooLarge) {
        outcome.error = ExchangeFailure(response);
        return outcome;
    }
    const LoginReply reply = ParseLoginReply(response.status, response.body.str());
    if (!reply.ok) {
        // Only a 401 or 403 says no to the user and password; another failure is the server's.
        outcome.refused = response.status == 401 || response.status == 403;
        outcome.error = "登录失败：" + reply.error;
        return outcome;
    }
    {
        std::lock_guard lock(tokenMutex_);
        token_ = reply.token;
    }
    outcome.ok = true;
    outcome.token = reply.token;
    return outcome;
}

SourceAnswer SearchServer::Search(const SourceQuery& query, HttpExchange& exchange,
                                  CancelToken* cancel) {
    const Clock::time_point deadline = Clock::now() + query.wait;
    const bool withLogin = !address_.user.empty();
    std::string token = withLogin ? HeldToken() : std::string();
    bool loggedIn = false;  // a login of this search; there is at most one
    if (withLogin && token.empty()) {
        LoginOutcome login = Login(token, query.proxy, exchange, cancel, deadline);
        if (!login.ok) return Failed(std::move(login.error));
        token = std::move(login.token);
        loggedIn = true;
    }
    const Text url = SearchUrl(address_.base, query);
    while (true) {
        const milliseconds left = Left(deadline);
        if (left == milliseconds{0}) return Failed("等待超时");
        HttpRequest request = RequestTo(url, query.proxy, left);
        if (!token.empty()) request.headerLines += "Authorization: Bearer " + token + "\r\n";
        HttpResponse response = exchange.Send(request, cancel);
        if (response.status == 0) return Failed(ExchangeFailure(response));
        const bool cutShort = response.cutShort || response.error != HttpError::None;
        ParsedServerReply reply = ParseServerReply(response.status, response.body.str(), cutShort);
        if (reply.authFailed) {
            if (!withLogin) return Failed("需要登录");
            if (loggedIn) {
                // A token just given and refused at once: logging in again would not help.
                return Failed("登录失败：" +
                              (reply.authWords.empty() ? std::string("服务器不认登录的令牌")
                                                       : reply.authWords));
            }
            LoginOutcome login = Login(token, query.proxy, exchange, cancel, deadline);
            if (!login.ok) return Failed(std::move(login.error));
            token = std::move(login.token);
            loggedIn = true;
            continue;
        }
        if (!Answered(response)) {
            // The body broke off or took too long: the rows that arrived are
            // kept, but the answer is no success.
            reply.answer.ok = false;
            reply.answer.error = ExchangeFailure(response);
        }
        return std::move(reply.answer);
    }
}

SourceHealth SearchServer::Health(const ProxyChoice& proxy, HttpExchange& exchange,
                                  CancelToken* cancel) {
    const Clock::time_point deadline = Clock::now() + kHealthWait;
    SourceHealth health;
    const HttpResponse response =
        exchange.Send(RequestTo(address_.base + "api/health", proxy, kHealthWait), cancel);
    if (!Answered(response) || response.error == HttpError::TooLarge) {
        health.detail = ExchangeFailure(response);
        return health;
    }
    const HealthReply reply = ParseHealthReply(response.status, response.body.str());
    if (!reply.ok) {
        health.detail = reply.error;
        return health;
    }
    const std::string counts = "正常：频道 " + std::to_string(reply.channels) + " 个，插件 " +
                               std::to_string(reply.plugins) + " 个";
    if (reply.authEnabled) {
        if (address_.user.empty()) {
            health.state = SourceHealth::State::NeedsLogin;
            health.detail = "需要登录";
            return health;
        }
        // A fresh login: the one held may have expired, and this tests the password.
        const LoginOutcome login = Login(HeldToken(), proxy, exchange, cancel, deadline);
        if (!login.ok) {
            health.state = login.refused ? SourceHealth::State::LoginFailed : SourceHealth::State::Failed;
            health.detail = login.error;
            return health;
        }
    }
    health.state = SourceHealth::State::Ok;
    health.detail = counts;
    return health;
}

}  // namespace trevolin
