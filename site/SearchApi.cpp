#include "site/SearchApi.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include "site/SitePages.h"
#include "text/CodePage.h"

namespace trevolin::site {
namespace {

using Json = nlohmann::ordered_json;

constexpr char kChannelA[] = "示例频道";
constexpr char kChannelB[] = "资源分享";
constexpr char kPlugin[] = "sample";

// The order PanSou lists its kinds in, so an answer reads the same each time.
constexpr const char* kKinds[] = {"baidu", "quark", "magnet", "others"};

struct ApiRow {
    std::string kind;  // the key under merged_by_type
    std::string url;
    std::string password;
    std::string note;
    std::string source;        // "tg:<channel>", "plugin:<name>" or "unknown"
    std::int64_t seconds = 0;  // since the epoch; 0 for a row without a time
};

std::uint32_t Hash(const std::string& text) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// `length` characters of `alphabet`, the same for the same seed.
std::string Letters(const std::string& seed, std::size_t length, const std::string& alphabet) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        // FNV's low bits follow the last bytes alone; mixed, every bit counts.
        std::uint32_t h = Hash(seed + "#" + std::to_string(i));
        h ^= h >> 16;
        h *= 0x85ebca6bu;
        h ^= h >> 13;
        out += alphabet[h % alphabet.size()];
    }
    return out;
}

std::string Tg(const char* channel) { return std::string("tg:") + channel; }

// The row lists of one keyword. Every seventh row has no time, the others
// fall within the six days before the hour of `nowSeconds`, so a row keeps its
// time from one ask to the next.
std::vector<ApiRow> RowsFor(const std::string& keyword, const std::string& siteRoot, bool complete,
                            std::int64_t nowSeconds) {
    // The site's share codes come from the GBK keyword, as its result pages do.
    const std::string siteKeyword = Utf8ToCp936(keyword);
    const std::uint32_t h = Hash(keyword);
    std::vector<ApiRow> rows;
    auto siteShare = [&](int id, const std::string& note, std::string source) {
        const std::string code = ShareCodeOf(siteKeyword, id);
        rows.push_back({"others", siteRoot + "s/" + code, GivenCode(code).value_or(""), note,
                        std::move(source)});
    };
    // The site's own first three shares: one share found by two sources.
    for (int id = 0; id < 3; ++id) {
        siteShare(id, keyword + " 资料合集 第" + std::to_string(id + 1) + "份", Tg(kChannelA));
    }
    // Ids past any result page of the site: shares only this server lists,
    // in all five states.
    const int shares = 18 + static_cast<int>(h % 4);
    for (int i = 0; i < shares; ++i) {
        siteShare(100 + i, keyword + " 合集 第" + std::to_string(i + 1) + "部分",
                  Tg(i % 3 == 2 ? kChannelB : kChannelA));
    }
    const std::string base62 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    const std::string codeLetters = "abcdefghijkmnpqrstuvwxyz23456789";
    const std::string hex = "0123456789abcdef";
    for (int i = 0; i < 3; ++i) {
        const std::string seed = keyword + "baidu" + std::to_string(i);
        rows.push_back({"baidu", "https://pan.baidu.com/s/1" + Letters(seed, 22, base62),
                        Letters(seed + "pwd", 4, codeLetters),
                        keyword + " 百度网盘版 " + std::to_string(i + 1), Tg(kChannelB)});
    }
    for (int i = 0; i < 2; ++i) {
        const std::string seed = keyword + "quark" + std::to_string(i);
        rows.push_back({"quark", "https://pan.quark.cn/s/" + Letters(seed, 12, hex),
                        Letters(seed + "pwd", 4, codeLetters),
                        keyword + " 夸克网盘版 " + std::to_string(i + 1),
                        std::string("plugin:") + kPlugin});
    }
    rows.push_back({"magnet", "magnet:?xt=urn:btih:" + Letters(keyword + "magnet", 40, hex), "",
                    keyword + " 磁力链接", Tg(kChannelB)});
    rows.push_back({"others", "javascript:alert(1)", "", keyword + " 不可打开的链接", "unknown"});
    if (complete) {
        // What the plugin found after the first answer had gone out.
        for (int i = 0; i < 4; ++i) {
            siteShare(100 + shares + i, keyword + " 插件补充 " + std::to_string(i + 1),
                      std::string("plugin:") + kPlugin);
        }
        const std::string seed = keyword + "baidu-late";
        rows.push_back({"baidu", "https://pan.baidu.com/s/1" + Letters(seed, 22, base62),
                        Letters(seed + "pwd", 4, codeLetters), keyword + " 百度网盘补充",
                        std::string("plugin:") + kPlugin});
    }
    const std::int64_t hour = nowSeconds - nowSeconds % 3600;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i % 7 == 6) continue;
        rows[i].seconds = hour - static_cast<std::int64_t>(Hash(rows[i].url) % (6 * 24 * 3600));
    }
    return rows;
}

// RFC 3339: channel rows in China time as PanSou gives them, plugin rows in
// UTC; Go's zero time for none.
std::string DateTime(std::int64_t seconds, bool chinaTime) {
    if (seconds == 0) return "0001-01-01T00:00:00Z";
    const std::time_t shown = static_cast<std::time_t>(seconds + (chinaTime ? 8 * 3600 : 0));
    std::tm parts{};
    gmtime_r(&shown, &parts);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &parts);
    return std::string(text) + (chinaTime ? "+08:00" : "Z");
}

bool Wanted(const ApiRow& row, const SearchRequest& request) {
    if (request.sources == "tg" && row.source.rfind("tg:", 0) != 0) return false;
    if (request.sources == "plugin" && row.source.rfind("plugin:", 0) != 0) return false;
    const std::vector<std::string>& kinds = request.cloudTypes;
    return kinds.empty() || std::find(kinds.begin(), kinds.end(), row.kind) != kinds.end();
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A keyword that is not UTF-8 comes back with U+FFFD where it is broken,
// instead of ending the answer.
std::string Dumped(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::vector<std::string> SplitCloudTypes(const std::string& list) {
    std::vector<std::string> kinds;
    std::size_t at = 0;
    while (at <= list.size()) {
        std::size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        const std::string kind = Trimmed(list.substr(at, end - at));
        if (!kind.empty()) kinds.push_back(kind);
        at = end + 1;
    }
    return kinds;
}

ParsedSearch SearchRequestFromJson(const std::string& body) {
    const Json json = Json::parse(body, nullptr, false);
    if (!json.is_object()) return {std::nullopt, "请求内容不是有效的 JSON 对象"};
    SearchRequest request;
    for (const auto& [key, value] : json.items()) {
        if (key == "cloud_types" && value.is_array()) {
            for (const Json& kind : value) {
                if (!kind.is_string()) return {std::nullopt, "cloud_types 只能是网盘类型的列表"};
                request.cloudTypes.push_back(kind.get<std::string>());
            }
            continue;
        }
        if (key != "kw" && key != "src" && key != "res" && key != "cloud_types") continue;
        if (!value.is_string()) return {std::nullopt, key + " 应为字符串"};
        const std::string text = value.get<std::string>();
        if (key == "kw") request.keyword = text;
        if (key == "src") request.sources = text;
        if (key == "cloud_types") request.cloudTypes = SplitCloudTypes(text);
    }
    return {request, {}};
}

ApiReply AnswerSearch(const SearchRequest& request, const std::string& siteRoot, bool complete,
                      std::int64_t nowSeconds) {
    const std::string keyword = Trimmed(request.keyword);
    if (keyword.empty()) return ErrorReply(400, "关键词不能为空");
    std::vector<ApiRow> rows = RowsFor(keyword, siteRoot, complete, nowSeconds);
    // Newest first, rows without a time last, as PanSou sorts.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ApiRow& a, const ApiRow& b) { return a.seconds > b.seconds; });
    Json merged = Json::object();
    int total = 0;
    for (const char* kind : kKinds) {
        Json list = Json::array();
        for (const ApiRow& row : rows) {
            if (row.kind != kind || !Wanted(row, request)) continue;
            list.push_back({{"url", row.url},
                            {"password", row.password},
                            {"note", row.note},
                            {"datetime", DateTime(row.seconds, row.source.rfind("tg:", 0) == 0)},
                            {"source", row.source},
                            {"images", Json::array()}});
        }
        if (list.empty()) continue;
        total += static_cast<int>(list.size());
        merged[kind] = std::move(list);
    }
    const Json answer = {{"code", 0},
                         {"message", "success"},
                         {"data", {{"total", total}, {"merged_by_type", std::move(merged)}}}};
    return {200, Dumped(answer)};
}

ApiReply AnswerHealth() {
    const Json answer = {{"status", "ok"},
                         {"auth_enabled", false},
                         {"channels_count", 2},
                         {"plugin_count", 1},
                         {"channels", Json::array({kChannelA, kChannelB})},
                         {"plugins_enabled", true},
                         {"plugins", Json::array({kPlugin})}};
    return {200, Dumped(answer)};
}

ApiReply ErrorReply(int status, const std::string& message) {
    return {status, Dumped(Json{{"code", status}, {"message", message}})};
}

}  // namespace trevolin::site
