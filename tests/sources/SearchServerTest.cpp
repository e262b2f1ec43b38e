#include "sources/SearchServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sources/ServerAnswer.h"
#include "tests/support/PanSouServer.h"
#include "web/CurlExchange.h"

namespace trevolin {
namespace {

using testing::PanSouRow;
using testing::PanSouServer;
using testing::RecordedRequest;
using namespace std::chrono_literals;

constexpr char kUser[] = "admin";
constexpr char kPassword[] = "hunter2-secret";

std::vector<PanSouRow> SampleRows() {
    return {
        {.title = "电影 第一部", .url = "https://pan.baidu.com/s/1one", .password = "ab12",
         .key = "baidu", .datetime = "2024-05-01T00:00:00Z", .source = "tg:movies"},
        {.title = "电影 第二部", .url = "https://pan.quark.cn/s/two", .key = "quark"},
        {.title = "移动", .url = "https://caiyun.139.com/m/i?3", .key = "mobile"},
        {.title = "脚本", .url = "javascript:alert(1)", .key = "baidu"},
        {.title = "电影 第三部", .url = "https://pan.baidu.com/s/1three", .key = "baidu"},
    };
}

std::vector<std::string> ItemsOf(const SourceAnswer& answer) {
    std::vector<std::string> items;
    for (const SourceRow& row : answer.rows) items.push_back(row.item);
    return items;
}

SearchServer ServerAt(const std::string& url) {
    std::string why;
    std::optional<ServerAddress> address = ParseServerAddress(url, &why);
    EXPECT_TRUE(address) << why;
    return SearchServer(address.value_or(ServerAddress{}));
}

SourceQuery Query(std::string keyword, std::chrono::milliseconds wait = 10s) {
    SourceQuery query;
    query.keyword = std::move(keyword);
    query.wait = wait;
    return query;
}

// Neither the password nor a token may show in what the user or a log sees.
void ExpectNoSecret(const std::string& text) {
    EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
    EXPECT_EQ(text.find("token-"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

TEST(SearchServerTest, WrappedAndUnwrappedAnswers) {
    for (const bool wrapped : {true, false}) {
        SCOPED_TRACE(wrapped);
        PanSouServer pansou;
        pansou.SetWrapped(wrapped);
        pansou.SetRows("电影 C++&more", SampleRows());
        SearchServer server = ServerAt(pansou.Base());
        CurlExchange exchange;
        const SourceAnswer answer = server.Search(Query("电影 C++&more"), exchange, nullptr);
        ASSERT_TRUE(answer.ok) << answer.error;
        // Grouped by net disk as the server sends them; the javascript: link left out.
        EXPECT_EQ(ItemsOf(answer), (std::vector<std::string>{"https://pan.baidu.com/s/1one",
                                                             "https://pan.baidu.com/s/1three",
                                                             "https://pan.quark.cn/s/two",
                                                             "https://caiyun.139.com/m/i?3"}));
        EXPECT_EQ(answer.droppedLinks, 1);
        EXPECT_EQ(answer.rows[0].code, "ab12");
        EXPECT_EQ(answer.rows[0].origin, "tg:movies");
        EXPECT_EQ(answer.rows[0].timeMs, 1714521600000);
        EXPECT_EQ(answer.rows[3].cloud, "139");

        const std::vector<RecordedRequest> searches = pansou.RequestsTo("/api/search");
        ASSERT_EQ(searches.size(), 1u);
        const RecordedRequest& request = searches[0];
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(PanSouServer::QueryValue(request, "kw"), "电影 C++&more");
        EXPECT_EQ(PanSouServer::QueryValue(request, "res"), "merge");
        EXPECT_EQ(PanSouServer::QueryValue(request, "src"), "all");
        EXPECT_EQ(request.target.find("cloud_types"), std::string::npos);
        EXPECT_EQ(request.Header("Accept"), "application/json");
        EXPECT_EQ(request.Header("Authorization"), "");
    }
}

TEST(SearchServerTest, CloudsAskedForByTheServersKeys) {
    struct Case {
        std::vector<std::string> clouds;
        std::string sent;  // empty: no cloud_types at all
        std::size_t rows;
    };
    const std::vector<Case> cases{
        {{"139", "123pan", "baidu", "baidu"}, "mobile,123,baidu", 3},
        {{"quark"}, "quark", 1},
        {{"other"}, "", 4},  // "other" has no key: every net disk is asked for
        {{"baidu", "other"}, "", 4},  // nor beside another: its rows would be lost
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        PanSouServer pansou;
        pansou.SetRows("电影", SampleRows());
        SearchServer server = ServerAt(pansou.Base());
        CurlExchange exchange;
        SourceQuery query = Query("电影");
        query.clouds = c.clouds;
        const SourceAnswer answer = server.Search(query, exchange, nullptr);
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(answer.rows.size(), c.rows);
        const std::vector<RecordedRequest> searches = pansou.RequestsTo("/api/search");
        ASSERT_EQ(searches.size(), 1u);
        EXPECT_EQ(PanSouServer::QueryValue(searches[0], "cloud_types"), c.sent);
        EXPECT_EQ(searches[0].target.find("cloud_types") != std::string::npos, !c.sent.empty());
    }
}

TEST(SearchServerTest, LogsInOnceAndAgainWhenTheTokenExpires) {
    PanSouServer pansou;
    pansou.RequireLogin(kUser, kPassword, 300ms);
    pansou.SetRows("电影", SampleRows());
    SearchServer server = ServerAt(pansou.BaseWith(kUser, kPassword));
    ExpectNoSecret(server.Name());
    CurlExchange exchange;

    for (int i = 0; i < 2; ++i) {
        const SourceAnswer answer = server.Search(Query("电影"), exchange, nullptr);
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(answer.rows.size(), 4u);
    }
    EXPECT_EQ(pansou.Logins(), 1);
    const std::vector<RecordedRequest> logins = pansou.RequestsTo("/api/auth/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].method, "POST");
    EXPECT_NE(logins[0].body.find(kPassword), std::string::npos);
    for (const RecordedRequest& search : pansou.RequestsTo("/api/search")) {
        EXPECT_EQ(search.Header("Authorization"), "Bearer token-1");
        EXPECT_EQ(search.raw.find(kPassword), std::string::npos);
    }

    // The token's life ends: the server refuses it, one login, the search again.
    std::this_thread::sleep_for(400ms);
    pansou.ClearRequests();
    const SourceAnswer again = server.Search(Query("电影"), exchange, nullptr);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.rows.size(), 4u);
    EXPECT_EQ(pansou.Logins(), 2);
    const std::vector<RecordedRequest> searches = pansou.RequestsTo("/api/search");
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[0].Header("Authorization"), "Bearer token-1");
    EXPECT_EQ(searches[1].Header("Authorization"), "Bearer token-2");
}

TEST(SearchServerTest, ThreadsRefusedTogetherLogInOnce) {
    PanSouServer pansou;
    pansou.RequireLogin(kUser, kPassword);
    pansou.SetRows("电影", SampleRows());
    SearchServer server = ServerAt(pansou.BaseWith(kUser, kPassword));
    CurlExchange exchange;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 2) pansou.ExpireTokens();
        std::vector<SourceAnswer> answers(4);
        std::vector<std::thread> threads;
        for (SourceAnswer& answer : answers) {
            threads.emplace_back([&] { answer = server.Search(Query("电影"), exchange, nullptr); });
        }
        for (std::thread& thread : threads) thread.join();
        for (const SourceAnswer& answer : answers) {
            EXPECT_TRUE(answer.ok) << answer.error;
            EXPECT_EQ(answer.rows.size(), 4u);
        }
        EXPECT_EQ(pansou.Logins(), round);
    }
}

TEST(SearchServerTest, LoginRefusedOrMissing) {
    struct Case {
        const char* name;
        bool withUser;
        const char* password;
        std::chrono::milliseconds tokenLifetime;
        std::string error;
        std::size_t searches;
    };
    const std::vector<Case> cases{
        {"wrong password", true, "wrong-password", 1h, "登录失败：用户名或密码错误", 0},
        {"no user", false, "", 1h, "需要登录", 1},
        // A token refused right after its login: no second login for the same search.
        {"token dies at once", true, kPassword, 0ms, "登录失败：未授权：令牌无效或已过期", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanSouServer pansou;
        pansou.RequireLogin(kUser, kPassword, c.tokenLifetime);
        pansou.SetRows("电影", SampleRows());
        SearchServer server =
            ServerAt(c.withUser ? pansou.BaseWith(kUser, c.password) : pansou.Base());
        CurlExchange exchange;
        const SourceAnswer answer = server.Search(Query("电影"), exchange, nullptr);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_TRUE(answer.rows.empty());
        ExpectNoSecret(answer.error);
        EXPECT_EQ(pansou.RequestsTo("/api/search").size(), c.searches);
        EXPECT_EQ(pansou.RequestsTo("/api/auth/login").size(), c.withUser ? 1u : 0u);
    }
}

TEST(SearchServerTest, FailuresAreOneLineWithoutSecrets) {
    using Failure = PanSouServer::Failure;
    struct Case {
        Failure failure;
        std::vector<std::string> errors;  // any of these starts the error
    };
    const std::vector<Case> cases{
        {Failure::BadRequest, {"服务器拒绝了请求（400）：关键词不能为空"}},
        {Failure::ServerError, {"服务器出错（500）：关键词不能为空"}},
        {Failure::NotJson, {"回答不是 JSON"}},
        {Failure::OtherShape, {"回答的格式不认识"}},
        {Failure::Reset, {"服务器没有回答", "连接失败", "回答没有收完"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors.front());
        PanSouServer pansou;
        pansou.RequireLogin(kUser, kPassword);
        pansou.SetRows("电影", SampleRows());
        pansou.SetFailure(c.failure, "关键词不能为空");
        SearchServer server = ServerAt(pansou.BaseWith(kUser, kPassword));
        CurlExchange exchange;
        const SourceAnswer answer = server.Search(Query("电影"), exchange, nullptr);
        EXPECT_FALSE(answer.ok);
        EXPECT_TRUE(answer.rows.empty());
        bool known = false;
        for (const std::string& error : c.errors) known = known || answer.error.rfind(error, 0) == 0;
        EXPECT_TRUE(known) << answer.error;
        ExpectNoSecret(answer.error);
    }
}

TEST(SearchServerTest, NothingListeningIsAConnectionFailure) {
    std::string base;
    {
        PanSouServer gone;
        base = gone.BaseWith(kUser, kPassword);
    }
    SearchServer server = ServerAt(base);
    CurlExchange exchange;
    const SourceAnswer answer = server.Search(Query("电影"), exchange, nullptr);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error.rfind("连接失败", 0), 0u) << answer.error;
    ExpectNoSecret(answer.error);
    const SourceHealth health = server.Health({}, exchange, nullptr);
    EXPECT_EQ(health.state, SourceHealth::State::Failed);
    EXPECT_EQ(health.detail.rfind("连接失败", 0), 0u) << health.detail;
    ExpectNoSecret(health.detail);
}

TEST(SearchServerTest, SlowServerEndsAtTheQuerysWait) {
    PanSouServer pansou;
    pansou.SetRows("电影", SampleRows());
    pansou.SetDelay(3s);
    SearchServer server = ServerAt(pansou.Base());
    CurlExchange exchange;
    const auto start = std::chrono::steady_clock::now();
    const SourceAnswer answer = server.Search(Query("电影", 300ms), exchange, nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "等待超时");
    EXPECT_LT(took, 2s);

    // A wait long enough for the delay: the whole answer.
    pansou.SetDelay(200ms);
    const SourceAnswer patient = server.Search(Query("电影", 5s), exchange, nullptr);
    EXPECT_TRUE(patient.ok) << patient.error;
}

TEST(SearchServerTest, MoreRowsOnALaterSearch) {
    PanSouServer pansou;
    pansou.SetRows("电影", SampleRows());
    pansou.SetFirstAnswerRows(1);
    SearchServer server = ServerAt(pansou.Base());
    CurlExchange exchange;
    const SourceAnswer first = server.Search(Query("电影"), exchange, nullptr);
    const SourceAnswer second = server.Search(Query("电影"), exchange, nullptr);
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_EQ(ItemsOf(first), std::vector<std::string>{"https://pan.baidu.com/s/1one"});
    // The row already listed keeps its key on the later answer.
    ASSERT_EQ(second.rows.size(), 4u);
    EXPECT_EQ(second.rows[0].item, first.rows[0].item);
}

TEST(SearchServerTest, OverTheMostRowsIsCut) {
    PanSouServer pansou;
    std::vector<PanSouRow> rows;
    for (std::size_t i = 0; i < kMostServerRows + 3; ++i) {
        rows.push_back({.title = "行" + std::to_string(i),
                        .url = "https://pan.baidu.com/s/" + std::to_string(i)});
    }
    pansou.SetRows("多", std::move(rows));
    SearchServer server = ServerAt(pansou.Base());
    CurlExchange exchange;
    const SourceAnswer answer = server.Search(Query("多"), exchange, nullptr);
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_TRUE(answer.cut);
    ASSERT_EQ(answer.rows.size(), kMostServerRows);
    EXPECT_EQ(answer.rows.back().item,
              "https://pan.baidu.com/s/" + std::to_string(kMostServerRows - 1));
}

TEST(SearchServerTest, AnswerBrokenOffKeepsItsWholeRows) {
    PanSouServer pansou;
    std::vector<PanSouRow> rows;
    for (int i = 0; i < 40; ++i) {
        rows.push_back({.title = "行" + std::to_string(i),
                        .url = "https://pan.baidu.com/s/" + std::to_string(i)});
    }
    pansou.SetRows("断", rows);
    pansou.SetFailure(PanSouServer::Failure::CutBody);
    SearchServer server = ServerAt(pansou.Base());
    CurlExchange exchange;
    const SourceAnswer answer = server.Search(Query("断"), exchange, nullptr);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error.rfind("回答没有收完", 0), 0u) << answer.error;
    // About half the rows came whole, in order; the one broken off is not among them.
    ASSERT_GT(answer.rows.size(), 5u);
    ASSERT_LT(answer.rows.size(), 40u);
    for (std::size_t i = 0; i < answer.rows.size(); ++i) {
        EXPECT_EQ(answer.rows[i].item, rows[i].url);
        EXPECT_EQ(answer.rows[i].title, rows[i].title);
    }
}

TEST(SearchServerTest, HealthStates) {
    using State = SourceHealth::State;
    struct Case {
        const char* name;
        bool authEnabled;
        const char* user;  // null: none in the address
        const char* password;
        PanSouServer::Failure failure;
        State state;
        std::string detail;
    };
    const std::vector<Case> cases{
        {"open", false, nullptr, "", PanSouServer::Failure::None, State::Ok, "正常：频道 12 个，插件 30 个"},
        {"open, user set", false, kUser, kPassword, PanSouServer::Failure::None, State::Ok,
         "正常：频道 12 个，插件 30 个"},
        {"login needed", true, nullptr, "", PanSouServer::Failure::None, State::NeedsLogin, "需要登录"},
        {"login works", true, kUser, kPassword, PanSouServer::Failure::None, State::Ok,
         "正常：频道 12 个，插件 30 个"},
        {"login refused", true, kUser, "wrong", PanSouServer::Failure::None, State::LoginFailed,
         "登录失败：用户名或密码错误"},
        {"server error", true, kUser, kPassword, PanSouServer::Failure::ServerError, State::Failed,
         "服务器出错（500）：坏了"},
        {"not json", false, nullptr, "", PanSouServer::Failure::NotJson, State::Failed, "回答不是 JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanSouServer pansou;
        pansou.SetHealth(12, 30);
        if (c.authEnabled) pansou.RequireLogin(kUser, kPassword);
        pansou.SetFailure(c.failure, "坏了");
        SearchServer server = ServerAt(c.user ? pansou.BaseWith(c.user, c.password) : pansou.Base());
        CurlExchange exchange;
        const SourceHealth health = server.Health({}, exchange, nullptr);
        EXPECT_EQ(health.state, c.state);
        EXPECT_EQ(health.detail, c.detail);
        ExpectNoSecret(health.detail);
        EXPECT_EQ(pansou.RequestsTo("/api/auth/login").size(),
                  c.authEnabled && c.user && c.failure == PanSouServer::Failure::None ? 1u : 0u);
    }
}

}  // namespace
}  // namespace trevolin
