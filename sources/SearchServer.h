#pragma once

// A search server that speaks PanSou's HTTP API: GET /api/search answers a
// keyword with every row it has at once, grouped by net disk. An optional
// login (POST /api/auth/login) gives a token that later searches carry.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "sources/Source.h"
#include "text/Text.h"

namespace trevolin {

struct ServerAddress {
    Text base;             // "http://host:port/prefix/": always ends in "/", no credentials
    std::string user;      // percent-decoded; empty for a server without login
    std::string password;  // percent-decoded
};

// Reads "http://USER:PASSWORD@host:port/prefix/" (https too; credentials,
// port and prefix optional). Nothing, with the reason in `why` (may be null),
// for another scheme, no host, a bad port or a query; a fragment is dropped.
[[nodiscard]] std::optional<ServerAddress> ParseServerAddress(std::string_view url,
                                                              std::string* why);

class SearchServer final : public Source {
  public:
    explicit SearchServer(ServerAddress address);
    SearchServer(const SearchServer&) = delete;
    SearchServer& operator=(const SearchServer&) = delete;

    // The base address, never the password.
    [[nodiscard]] const std::string& Name() const override { return address_.base; }
    // A server answers with all it has: no pages, no detail or member pages.
    [[nodiscard]] SourceAbilities Abilities() const override { return {}; }
    // GET /api/search with the keyword, merged by net disk, all sources,
    // cloud_types when the query names clouds. Logs in first when a user is
    // set and no token is held, and once more when the server refuses the
    // token. The whole of it ends after query.wait.
    [[nodiscard]] SourceAnswer Search(const SourceQuery& query, HttpExchange& exchange,
                                      CancelToken* cancel) override;
    // GET /api/health; a server that wants a login is tried with the user set.
    [[nodiscard]] SourceHealth Health(const ProxyChoice& proxy, HttpExchange& exchange,
                                      CancelToken* cancel) override;

  private:
    struct LoginOutcome;

    // Logs in unless another thread has replaced `stale` already; the token
    // to search with, or why there is none.
    LoginOutcome Login(const std::string& stale, const ProxyChoice& proxy,
                       HttpExchange& exchange, CancelToken* cancel,
                       std::chrono::steady_clock::time_point deadline);
    [[nodiscard]] std::string HeldToken() const;

    const ServerAddress address_;
    // Held in memory only; Search runs on several threads at once.
    mutable std::mutex tokenMutex_;
    std::string token_;
    // One login at a time, so threads refused together log in once.
    std::mutex loginMutex_;
};

}  // namespace trevolin
