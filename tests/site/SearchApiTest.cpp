// The sample search server's answers as pure functions: the documented shape,
// rows whose links the sample site answers in every state, filters and bodies.

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "site/SearchApi.h"
#include "site/SitePages.h"
#include "text/CodePage.h"

namespace trevolin {
namespace {

using nlohmann::json;

constexpr char kRoot[] = "http://127.0.0.1:8930/";
constexpr std::int64_t kNow = 1'780'000'000;  // a fixed "now" keeps the times comparable

json Search(const std::string& keyword, bool complete = false, site::SearchRequest request = {}) {
    request.keyword = keyword;
    const site::ApiReply reply = site::AnswerSearch(request, kRoot, complete, kNow);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return json::parse(reply.body);
}

// Every row of an answer with its kind, in the order given.
std::vector<std::pair<std::string, json>> RowsOf(const json& answer) {
    std::vector<std::pair<std::string, json>> rows;
    for (const auto& [kind, list] : answer.at("data").at("merged_by_type").items()) {
        for (const json& row : list) rows.emplace_back(kind, row);
    }
    return rows;
}

// Seconds since the epoch of an RFC 3339 time with Z or +hh:mm; -1 if it is not one.
std::int64_t Seconds(const std::string& text) {
    static const std::regex form(
        R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(Z|([+-])(\d\d):(\d\d)))");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return -1;
    std::tm parts{};
    parts.tm_year = std::stoi(m[1]) - 1900;
    parts.tm_mon = std::stoi(m[2]) - 1;
    parts.tm_mday = std::stoi(m[3]);
    parts.tm_hour = std::stoi(m[4]);
    parts.tm_min = std::stoi(m[5]);
    parts.tm_sec = std::stoi(m[6]);
    std::int64_t seconds = timegm(&parts);
    if (m[7] != "Z") {
        const int offset = std::stoi(m[9]) * 3600 + std::stoi(m[10]) * 60;
        seconds += m[8] == "+" ? -offset : offset;
    }
    return seconds;
}

TEST(SearchApiTest, AnyKeywordGetsAboutThirtyRowsInTheDocumentedShape) {
    for (const std::string keyword : {"电影", "abc", "C++ 教程", "边界用例", "😀 emoji"}) {
        SCOPED_TRACE(keyword);
        const json answer = Search(keyword);
        EXPECT_EQ(answer.at("code"), 0);
        EXPECT_EQ(answer.at("message"), "success");
        const auto rows = RowsOf(answer);
        EXPECT_EQ(answer.at("data").at("total"), rows.size());
        EXPECT_GE(rows.size(), 25u);
        EXPECT_LE(rows.size(), 35u);

        std::map<std::string, int> kinds;
        std::map<std::string, int> sources;
        int zeroTimes = 0;
        for (const auto& [kind, row] : rows) {
            ++kinds[kind];
            ++sources[row.at("source").get<std::string>()];
            for (const char* field : {"url", "password", "note", "datetime", "source"}) {
                EXPECT_TRUE(row.at(field).is_string()) << field << " " << row;
            }
            EXPECT_TRUE(row.at("images").is_array()) << row;
            EXPECT_NE(row.at("note").get<std::string>().find(keyword), std::string::npos) << row;
            const std::string time = row.at("datetime");
            if (time == "0001-01-01T00:00:00Z") {
                ++zeroTimes;
                continue;
            }
            const std::int64_t seconds = Seconds(time);
            EXPECT_LE(seconds, kNow) << time;
            EXPECT_GT(seconds, kNow - 7 * 24 * 3600) << time;
        }
        EXPECT_GE(kinds["others"], 15);
        EXPECT_GE(kinds["baidu"], 1);
        EXPECT_GE(kinds["quark"], 1);
        EXPECT_EQ(kinds["magnet"], 1);
        for (const char* source : {"tg:示例频道", "tg:资源分享", "plugin:sample"}) {
            EXPECT_GE(sources[source], 2) << source;
        }
        EXPECT_GE(zeroTimes, 2);
        EXPECT_LT(zeroTimes, static_cast<int>(rows.size()) / 4);

        int scripts = 0;
        for (const auto& [kind, row] : rows) {
            if (row.at("url") == "javascript:alert(1)") ++scripts;
            if (kind == "baidu" || kind == "quark") {
                EXPECT_EQ(row.at("password").get<std::string>().size(), 4u) << row;
            }
            if (kind == "magnet") {
                EXPECT_EQ(row.at("url").get<std::string>().rfind("magnet:?xt=urn:btih:", 0), 0u)
                    << row;
            }
        }
        EXPECT_EQ(scripts, 1);
    }
}

enum class ShareState { Alive, Cancelled, Gone, NeedsCode };

// What the sample site answers for a share link with the code the row gave.
ShareState StateOnTheSite(const std::string& url, const std::string& password) {
    const std::string target =
        url.substr(std::string(kRoot).size() - 1) + (password.empty() ? "" : "?pwd=" + password);
    const site::SitePage page = site::Respond(target, kRoot);
    if (page.status == 404) return ShareState::Gone;
    if (page.body.find("示例网盘分享页"_cp) != std::string::npos) return ShareState::Alive;
    if (page.body.find("分享的文件已经被取消"_cp) != std::string::npos)
        return ShareState::Cancelled;
    return ShareState::NeedsCode;
}

TEST(SearchApiTest, SiteLinksShowEveryStateAndACodeGivenOpensItsShare) {
    for (const std::string keyword : {"电影", "abc"}) {
        SCOPED_TRACE(keyword);
        std::map<ShareState, int> states;
        std::set<std::string> links;
        int opensWithCode = 0;
        for (const auto& [kind, row] : RowsOf(Search(keyword, true))) {
            const std::string url = row.at("url");
            if (url.rfind(kRoot, 0) != 0) continue;
            EXPECT_EQ(kind, "others") << url;
            EXPECT_EQ(url.rfind(std::string(kRoot) + "s/", 0), 0u) << url;
            EXPECT_TRUE(links.insert(url).second) << "twice: " << url;
            const std::string password = row.at("password");
            const ShareState state = StateOnTheSite(url, password);
            ++states[state];
            // A code is given exactly where the share opens with it: a share
            // still asking is one whose detail page gives none either.
            if (!password.empty()) {
                EXPECT_EQ(state, ShareState::Alive) << url;
            }
            if (state == ShareState::NeedsCode) {
                EXPECT_FALSE(site::GivenCode(url.substr(url.rfind('/') + 1))) << url;
            }
            if (!password.empty()) ++opensWithCode;
        }
        EXPECT_GE(links.size(), 20u);
        for (ShareState state :
             {ShareState::Alive, ShareState::Cancelled, ShareState::Gone, ShareState::NeedsCode}) {
            EXPECT_GE(states[state], 2) << static_cast<int>(state);
        }
        EXPECT_GE(opensWithCode, 2);
        // The site's own first share is among them: one share from two sources.
        EXPECT_TRUE(
            links.count(std::string(kRoot) + "s/" + site::ShareCodeOf(Utf8ToCp936(keyword), 0)));
    }
}

TEST(SearchApiTest, TheCompleteAnswerKeepsEveryRowAndAddsAFew) {
    std::map<std::string, json> first;
    for (const auto& [kind, row] : RowsOf(Search("电影"))) first[row.at("url")] = row;
    std::map<std::string, json> complete;
    for (const auto& [kind, row] : RowsOf(Search("电影", true))) complete[row.at("url")] = row;
    EXPECT_GE(complete.size(), first.size() + 3);
    EXPECT_LE(complete.size(), first.size() + 8);
    for (const auto& [url, row] : first) {
        ASSERT_TRUE(complete.count(url)) << url;
        EXPECT_EQ(complete[url], row);  // same code, note and time
    }
}

TEST(SearchApiTest, SourcesAndCloudTypesNarrowTheAnswer) {
    struct Case {
        std::string sources;
        std::vector<std::string> cloudTypes;
        std::set<std::string> kinds;
        std::string sourcePrefix;
    };
    const std::vector<Case> cases = {
        {"all", {"baidu", "quark"}, {"baidu", "quark"}, ""},
        {"all", {"magnet"}, {"magnet"}, ""},
        {"all", {"aliyun"}, {}, ""},
        {"tg", {}, {"baidu", "magnet", "others"}, "tg:"},
        {"plugin", {}, {"quark", "others", "baidu"}, "plugin:"},
        {"plugin", {"quark"}, {"quark"}, "plugin:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sources + " " + std::to_string(c.cloudTypes.size()));
        site::SearchRequest request;
        request.sources = c.sources;
        request.cloudTypes = c.cloudTypes;
        const json answer = Search("abc", true, request);
        std::set<std::string> kinds;
        const auto rows = RowsOf(answer);
        for (const auto& [kind, row] : rows) {
            kinds.insert(kind);
            EXPECT_EQ(row.at("source").get<std::string>().rfind(c.sourcePrefix, 0), 0u) << row;
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(answer.at("data").at("total"), rows.size());
    }
    EXPECT_EQ(site::SplitCloudTypes(" baidu,,quark ,"),
              (std::vector<std::string>{"baidu", "quark"}));
    EXPECT_TRUE(site::SplitCloudTypes("").empty());
}

TEST(SearchApiTest, AnEmptyKeywordIs400WithAMessage) {
    for (const std::string keyword : {"", "  ", "\t\r\n"}) {
        site::SearchRequest request;
        request.keyword = keyword;
        const site::ApiReply reply = site::AnswerSearch(request, kRoot, false, kNow);
        EXPECT_EQ(reply.status, 400);
        const json body = json::parse(reply.body);
        EXPECT_EQ(body.at("code"), 400);
        EXPECT_FALSE(body.at("message").get<std::string>().empty());
    }
}

TEST(SearchApiTest, AKeywordThatIsNotUtf8StillGetsJson) {
    // "边界" in GBK, as a client that forgot to convert would send it.
    const json answer = Search("\xB1\xDF\xBD\xE7");
    EXPECT_EQ(answer.at("code"), 0);
    EXPECT_GE(RowsOf(answer).size(), 25u);
}

TEST(SearchApiTest, PostBodies) {
    struct Case {
        std::string body;
        bool ok;
        std::string keyword;
        std::string sources;
        std::vector<std::string> cloudTypes;
    };
    const std::vector<Case> cases = {
        {R"({"kw":"电影","res":"merge","src":"all"})", true, "电影", "all", {}},
        {R"({"kw":"a","cloud_types":["baidu","quark"]})", true, "a", "all", {"baidu", "quark"}},
        {R"({"kw":"a","cloud_types":"baidu, quark","src":"tg"})",
         true,
         "a",
         "tg",
         {"baidu", "quark"}},
        {R"({"kw":"a","channels":["x"],"refresh":true})",
         true,
         "a",
         "all",
         {}},                            // other keys are ignored
        {R"({})", true, "", "all", {}},  // the 400 is the search's
        {"kw=a", false, "", "", {}},
        {"", false, "", "", {}},
        {R"(["kw","a"])", false, "", "", {}},
        {R"({"kw":1})", false, "", "", {}},
        {R"({"kw":"a","cloud_types":[1]})", false, "", "", {}},
        {R"({"kw":"a","src":null})", false, "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const site::ParsedSearch parsed = site::SearchRequestFromJson(c.body);
        ASSERT_EQ(parsed.request.has_value(), c.ok) << parsed.error;
        if (!c.ok) {
            EXPECT_FALSE(parsed.error.empty());
            continue;
        }
        EXPECT_EQ(parsed.request->keyword, c.keyword);
        EXPECT_EQ(parsed.request->sources, c.sources);
        EXPECT_EQ(parsed.request->cloudTypes, c.cloudTypes);
    }
}

TEST(SearchApiTest, Health) {
    const site::ApiReply reply = site::AnswerHealth();
    EXPECT_EQ(reply.status, 200);
    const json health = json::parse(reply.body);
    EXPECT_EQ(health.at("status"), "ok");
    EXPECT_EQ(health.at("auth_enabled"), false);
    EXPECT_EQ(health.at("plugins_enabled"), true);
    EXPECT_EQ(health.at("channels_count"), health.at("channels").size());
    EXPECT_EQ(health.at("channels"), json::array({"示例频道", "资源分享"}));
    EXPECT_GE(health.at("plugin_count").get<int>(), 1);
}

}  // namespace
}  // namespace trevolin
