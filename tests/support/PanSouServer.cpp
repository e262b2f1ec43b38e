#include "tests/support/PanSouServer.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace trevolin::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string PercentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string PathOf(const RecordedRequest& request) {
    return request.target.substr(0, request.target.find('?'));
}

Script JsonAnswer(int status, const std::string& reason, const Json& body) {
    return {Step::Send(RawResponse(status, reason, body.dump(),
                                   "Content-Type: application/json; charset=utf-8\r\n"))};
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return parts;
}

}  // namespace

struct PanSouServer::State {
    mutable std::mutex mutex;
    std::map<std::string, std::vector<PanSouRow>> rows;
    std::map<std::string, int> searchesOf;  // searches so far, by keyword
    bool wrapped = true;
    bool authEnabled = false;
    std::string user;
    std::string password;
    std::chrono::milliseconds tokenLifetime{0};
    std::map<std::string, Clock::time_point> tokens;  // token -> end of its life
    int logins = 0;
    std::chrono::milliseconds delay{0};
    int firstAnswerRows = -1;
    Failure failure = Failure::None;
    std::string failureMessage;
    int channels = 3;
    int plugins = 5;
};

PanSouServer::PanSouServer()
    : state_(std::make_unique<State>()),
      server_(std::make_unique<LoopbackServer>(
          [this](const RecordedRequest& request) { return Answer(request); })) {}

PanSouServer::~PanSouServer() { server_->Stop(); }

std::string PanSouServer::Base() const { return server_->Url("/"); }

std::string PanSouServer::BaseWith(std::string_view user, std::string_view password) const {
    return "http://" + PercentEncode(user) + ":" + PercentEncode(password) + "@127.0.0.1:" +
           std::to_string(server_->port()) + "/";
}

void PanSouServer::SetRows(const std::string& keyword, std::vector<PanSouRow> rows) {
    std::lock_guard lock(state_->mutex);
    state_->rows[keyword] = std::move(rows);
}

void PanSouServer::SetWrapped(bool wrapped) {
    std::lock_guard lock(state_->mutex);
    state_->wrapped = wrapped;
}

void PanSouServer::RequireLogin(std::string user, std::string password,
                                std::chrono::milliseconds tokenLifetime) {
    std::lock_guard lock(state_->mutex);
    state_->authEnabled = true;
    state_->user = std::move(user);
    state_->password = std::move(password);
    state_->tokenLifetime = tokenLifetime;
}

void PanSouServer::ExpireTokens() {
    std::lock_guard lock(state_->mutex);
    state_->tokens.clear();
}

void PanSouServer::SetDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->mutex);
    state_->delay = delay;
}

void PanSouServer::SetFirstAnswerRows(int count) {
    std::lock_guard lock(state_->mutex);
    state_->firstAnswerRows = count;
}

void PanSouServer::SetFailure(Failure failure, std::string message) {
    std::lock_guard lock(state_->mutex);
    state_->failure = failure;
    state_->failureMessage = std::move(message);
}

void PanSouServer::SetHealth(int channels, int plugins) {
    std::lock_guard lock(state_->mutex);
    state_->channels = channels;
    state_->plugins = plugins;
}

std::vector<RecordedRequest> PanSouServer::Requests() const { return server_->Requests(); }

std::vector<RecordedRequest> PanSouServer::RequestsTo(std::string_view path) const {
    std::vector<RecordedRequest> matching;
    for (RecordedRequest& request : server_->Requests()) {
        if (PathOf(request) == path) matching.push_back(std::move(request));
    }
    return matching;
}

void PanSouServer::ClearRequests() { server_->ClearRequests(); }

int PanSouServer::Logins() const {
    std::lock_guard lock(state_->mutex);
    return state_->logins;
}

std::string PanSouServer::QueryValue(const RecordedRequest& request, std::string_view name) {
    const std::size_t question = request.target.find('?');
    if (question == std::string::npos) return {};
    const std::string query = request.target.substr(question + 1);
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t amp = std::min(query.find('&', start), query.size());
        const std::string_view pair(query.data() + start, amp - start);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            return equals == std::string_view::npos ? std::string() : PercentDecode(pair.substr(equals + 1));
        }
        start = amp + 1;
    }
    return {};
}

Script PanSouServer::Answer(const RecordedRequest& request) {
    const std::string path = PathOf(request);
    std::unique_lock lock(state_->mutex);
    State& state = *state_;

    if (path == "/api/auth/login" && request.method == "POST") {
        const Json body = Json::parse(request.body, nullptr, false);
        const bool match = state.authEnabled && body.is_object() &&
                           body.value("username", std::string()) == state.user &&
                           body.value("password", std::string()) == state.password;
        if (!match) return JsonAnswer(401, "Unauthorized", Json{{"error", "用户名或密码错误"}});
        ++state.logins;
        const std::string token = "token-" + std::to_string(state.logins);
        state.tokens[token] = Clock::now() + state.tokenLifetime;
        return JsonAnswer(200, "OK", Json{{"token", token},
                                         {"expires_at", 4102444800LL},
                                         {"username", state.user}});
    }

    switch (state.failure) {
        case Failure::None:
        case Failure::CutBody:
            break;
        case Failure::BadRequest:
            return JsonAnswer(400, "Bad Request", Json{{"code", 400}, {"message", state.failureMessage}});
        case Failure::ServerError:
            return JsonAnswer(500, "Internal Server Error",
                              Json{{"code", 500}, {"message", state.failureMessage}});
        case Failure::NotJson:
            return {Step::Send(RawResponse(200, "OK", "<html><body>" + state.failureMessage + "</body></html>",
                                           "Content-Type: text/html\r\n"))};
        case Failure::OtherShape:
            return JsonAnswer(200, "OK", Json{{"items", Json::array({1, 2, 3})}, {"note", state.failureMessage}});
        case Failure::Reset:
            return {Step::Reset()};
    }

    if (path == "/api/health") {
        return JsonAnswer(200, "OK", Json{{"status", "ok"},
                                         {"auth_enabled", state.authEnabled},
                                         {"plugins_enabled", true},
                                         {"channels_count", state.channels},
                                         {"plugin_count", state.plugins}});
    }
    if (path != "/api/search") {
        return JsonAnswer(404, "Not Found", Json{{"code", 404}, {"message", "not found"}});
    }

    if (state.authEnabled) {
        const std::string header = request.Header("Authorization");
        const char* code = nullptr;
        if (header.empty()) {
            code = "AUTH_TOKEN_MISSING";
        } else if (header.rfind("Bearer ", 0) != 0) {
            code = "AUTH_TOKEN_INVALID_FORMAT";
        } else {
            const auto token = state.tokens.find(header.substr(7));
            if (token == state.tokens.end() || token->second <= Clock::now()) code = "AUTH_TOKEN_INVALID";
        }
        if (code != nullptr) {
            return JsonAnswer(401, "Unauthorized", Json{{"error", "未授权：令牌无效或已过期"}, {"code", code}});
        }
    }

    const std::string keyword = QueryValue(request, "kw");
    const std::vector<std::string> wanted = SplitCommas(QueryValue(request, "cloud_types"));
    const int searches = state.searchesOf[keyword]++;
    std::vector<PanSouRow> rows;
    if (const auto found = state.rows.find(keyword); found != state.rows.end()) rows = found->second;
    if (searches == 0 && state.firstAnswerRows >= 0 &&
        rows.size() > static_cast<std::size_t>(state.firstAnswerRows)) {
        rows.resize(static_cast<std::size_t>(state.firstAnswerRows));
    }
    Json merged = Json::object();
    int total = 0;
    for (const PanSouRow& row : rows) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), row.key) == wanted.end()) continue;
        merged[row.key].push_back(Json{{"url", row.url},
                                       {"password", row.password},
                                       {"note", row.title},
                                       {"datetime", row.datetime},
                                       {"source", row.source},
                                       {"images", Json::array()}});
        ++total;
    }
    Json data{{"total", total}, {"merged_by_type", std::move(merged)}};
    const Json answer =
        state.wrapped ? Json{{"code", 0}, {"message", "success"}, {"data", std::move(data)}} : data;
    const std::string body = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    Script script;
    if (state.delay.count() > 0) script.push_back(Step::Pause(static_cast<int>(state.delay.count())));
    if (state.failure == Failure::CutBody) {
        const std::string whole = RawResponse(200, "OK", body, "Content-Type: application/json\r\n");
        script.push_back(Step::Send(whole.substr(0, whole.size() - body.size() / 2)));
        script.push_back(Step::Reset());
    } else {
        script.push_back(Step::Send(RawResponse(200, "OK", body, "Content-Type: application/json\r\n")));
    }
    return script;
}

}  // namespace trevolin::testing
