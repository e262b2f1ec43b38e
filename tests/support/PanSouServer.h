#pragma once

// A search server on 127.0.0.1 that answers as PanSou's HTTP API does, for
// tests of the search-server source, the session, the windows and the
// command line. Built on LoopbackServer, so it can also break off answers.
//
//   PanSouServer server;
//   server.SetRows("电影", {{.title = "片子", .url = "https://pan.baidu.com/s/1x"}});
//   ServerAddress address = *ParseServerAddress(server.Base(), nullptr);
//
// It answers GET /api/search (kw, cloud_types; the rows of the keyword, by
// net disk), POST /api/auth/login and GET /api/health, and records every
// request. Everything may be changed while it runs.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace trevolin::testing {

// One row as the server lists it.
struct PanSouRow {
    std::string title{};  // "note"
    std::string url{};
    std::string password{};
    std::string key = "baidu";  // the net disk's key: baidu, quark, mobile, 123, others ...
    std::string datetime = "0001-01-01T00:00:00Z";  // the servers' "no time"
    std::string source = "tg:test_channel";
};

class PanSouServer {
  public:
    // How every answer but the login's goes wrong, while set.
    enum class Failure {
        None,
        BadRequest,   // 400 {"code":400,"message":...}
        ServerError,  // 500 {"code":500,"message":...}
        NotJson,      // 200 with an HTML page
        OtherShape,   // 200 with JSON that is no answer of these servers
        Reset,        // the connection reset before any answer
        CutBody,      // a 200 search answer announced whole, half of it sent, then a reset
    };

    PanSouServer();
    ~PanSouServer();
    PanSouServer(const PanSouServer&) = delete;
    PanSouServer& operator=(const PanSouServer&) = delete;

    // "http://127.0.0.1:PORT/".
    [[nodiscard]] std::string Base() const;
    // "http://USER:PASSWORD@127.0.0.1:PORT/", both percent-encoded.
    [[nodiscard]] std::string BaseWith(std::string_view user, std::string_view password) const;

    // The rows a search for `keyword` (UTF-8, as typed) finds; other keywords find none.
    void SetRows(const std::string& keyword, std::vector<PanSouRow> rows);
    // Wrapped (the default): {"code":0,"message":"success","data":{...}};
    // else the data object alone.
    void SetWrapped(bool wrapped);
    // From now on searches need a token from a login as `user`; a token is
    // refused (401 AUTH_TOKEN_INVALID) once `tokenLifetime` has passed.
    void RequireLogin(std::string user, std::string password,
                      std::chrono::milliseconds tokenLifetime = std::chrono::hours(1));
    // Every token given so far is refused from now on.
    void ExpireTokens();
    // The pause before each answer to a search.
    void SetDelay(std::chrono::milliseconds delay);
    // The first search for a keyword gets only its first `count` rows, later
    // ones all; a negative count (the default) gives all rows every time.
    void SetFirstAnswerRows(int count);
    void SetFailure(Failure failure, std::string message = "出错了");
    // What /api/health counts; auth_enabled follows RequireLogin.
    void SetHealth(int channels, int plugins);

    // Every request received, in order.
    [[nodiscard]] std::vector<RecordedRequest> Requests() const;
    // Those to one path ("/api/search"), the query left aside.
    [[nodiscard]] std::vector<RecordedRequest> RequestsTo(std::string_view path) const;
    // Forgets the requests recorded so far.
    void ClearRequests();
    // Logins that were given a token.
    [[nodiscard]] int Logins() const;

    // The percent-decoded value of a query parameter of a recorded request; empty if none.
    [[nodiscard]] static std::string QueryValue(const RecordedRequest& request,
                                                std::string_view name);

  private:
    struct State;
    Script Answer(const RecordedRequest& request);

    std::unique_ptr<State> state_;
    // Last, so it stops before the state its handler reads goes.
    std::unique_ptr<LoopbackServer> server_;
};

}  // namespace trevolin::testing
