#include "sources/ServerReplies.h"

#include <nlohmann/json.hpp>

#include "sources/ServerFields.h"

namespace trevolin {
namespace {

using Json = nlohmann::json;

// The string at `name` of an object; empty when there is none.
std::string StringField(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

long long CountField(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_number_integer()) return 0;
    return found->get<long long>();
}

// The server's words in an error answer: "error", else "message".
std::string ServerWords(const Json& answer) {
    if (!answer.is_object()) return {};
    std::string words = StringField(answer, "error");
    if (words.empty()) words = StringField(answer, "message");
    return ShortLine(words);
}

std::string StatusWords(int status, const std::string& words) {
    std::string line = "服务器出错（" + std::to_string(status) + "）";
    return words.empty() ? line : line + "：" + words;
}

}  // namespace

LoginReply ParseLoginReply(int httpStatus, std::string_view body) {
    const Json answer = Json::parse(body.begin(), body.end(), nullptr, false);
    LoginReply reply;
    const std::string words = answer.is_discarded() ? std::string() : ServerWords(answer);
    if (httpStatus == 401 || httpStatus == 403) {
        reply.error = words.empty() ? "用户名或密码不对" : words;
        return reply;
    }
    if (httpStatus < 200 || httpStatus > 299) {
        reply.error = StatusWords(httpStatus, words);
        return reply;
    }
    if (answer.is_discarded()) {
        reply.error = "回答不是 JSON";
        return reply;
    }
    if (!answer.is_object()) {
        reply.error = "回答的格式不认识";
        return reply;
    }
    std::string token = StringField(answer, "token");
    if (token.empty()) {
        reply.error = words.empty() ? "回答里没有令牌" : words;
        return reply;
    }
    // The token goes into a header line: a control character would break it.
    for (const char c : token) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            reply.error = "回答里的令牌不对";
            return reply;
        }
    }
    reply.ok = true;
    reply.token = std::move(token);
    return reply;
}

HealthReply ParseHealthReply(int httpStatus, std::string_view body) {
    const Json answer = Json::parse(body.begin(), body.end(), nullptr, false);
    HealthReply reply;
    if (httpStatus < 200 || httpStatus > 299) {
        reply.error = StatusWords(httpStatus, answer.is_discarded() ? std::string() : ServerWords(answer));
        return reply;
    }
    if (answer.is_discarded()) {
        reply.error = "回答不是 JSON";
        return reply;
    }
    if (!answer.is_object() || !answer.contains("status")) {
        reply.error = "回答的格式不认识";
        return reply;
    }
    const std::string status = StringField(answer, "status");
    if (status != "ok") {
        reply.error = "服务器状态：" + (status.empty() ? std::string("不明") : ShortLine(status, 80));
        return reply;
    }
    reply.ok = true;
    const auto auth = answer.find("auth_enabled");
    reply.authEnabled = auth != answer.end() && auth->is_boolean() && auth->get<bool>();
    reply.channels = CountField(answer, "channels_count");
    reply.plugins = CountField(answer, "plugin_count");
    return reply;
}

}  // namespace trevolin
