#pragma once

// Where rows come from. A source answers a keyword with rows or an error
// value and says as data what else it can do; the session asks it that and
// never which kind of source it is. The built-in site pages on top of this
// in its own code (search/); a search server answers at once with all it has.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "member/MemberPages.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class CancelToken;
class HttpExchange;

// What a source can do beyond answering a keyword.
struct SourceAbilities {
    bool pages = false;        // more result pages after the first (加载更多页)
    bool detailPages = false;  // rows lead to a detail page that holds the share link
    bool memberPages = false;  // rows lead to a page of the poster's other shares
};

// One row a source gave.
struct SourceRow {
    std::string title;  // UTF-8 plain text, shown as it stands
    // The row's key within its source: the detail link for a site row, the
    // share link for a server row. A source that answers again keeps a
    // row's key, so the row keeps its place and what is known of it.
    Text item;
    Text detailLink;  // relative to the site root; empty when the source has no detail pages
    Text memberLink;  // relative to the site root; empty when none
    // The share link as the source gave it (only http, https, magnet and
    // ed2k; characters beyond ASCII percent-encoded) and its extraction code;
    // empty until a detail page gave them.
    Text shareLink;
    Text code;
    std::string cloud;        // the net disk's id in the cloud rules ("baidu", "other"); empty unknown
    std::int64_t timeMs = 0;  // when it was shared, ms since the epoch (UTC); 0 for unknown
    std::string origin;       // who listed it at the source: "tg:channel", "plugin:name"; may be empty
};

struct SourceQuery {
    std::string keyword;              // UTF-8
    int page = 1;                     // of a source with pages, counting from 1
    std::vector<std::string> clouds;  // net-disk ids to ask for; empty for all
    ProxyChoice proxy{};
    // How long the whole answer may take.
    std::chrono::milliseconds wait{30000};
};

struct SourceAnswer {
    bool ok = false;
    // One line, UTF-8, when not ok: the source's own message where it sent one.
    std::string error;
    std::vector<SourceRow> rows;
    int droppedLinks = 0;  // rows left out for a link that is not http(s), magnet or ed2k
    // The answer was over the size or row limit and was read up to it.
    bool cut = false;
    // A source with pages: whether a page after this one may have rows, and
    // its last page's number when it said (0 when not).
    bool morePages = false;
    int lastPage = 0;
};

// What 测试连接 and --sources find: one line.
struct SourceHealth {
    enum class State { Ok, NeedsLogin, LoginFailed, Failed };
    State state = State::Failed;
    std::string detail;  // UTF-8, one line: "正常：频道 12 个，插件 30 个", the failure
};

class Source {
  public:
    virtual ~Source() = default;
    // The name shown and printed: "site" for the site, a server's address
    // without its password.
    [[nodiscard]] virtual const std::string& Name() const = 0;
    [[nodiscard]] virtual SourceAbilities Abilities() const = 0;
    // Runs on a worker thread; `exchange` makes the requests, `cancel` may be
    // null. Safe to call from several threads at once.
    [[nodiscard]] virtual SourceAnswer Search(const SourceQuery& query, HttpExchange& exchange,
                                              CancelToken* cancel) = 0;
    [[nodiscard]] virtual SourceHealth Health(const ProxyChoice& proxy, HttpExchange& exchange,
                                              CancelToken* cancel) = 0;
    // The share the detail page at `url` (absolute) leads to, for a source
    // whose rows have detail pages; runs on a worker thread.
    [[nodiscard]] virtual DetailPage ResolveShare(const Text& url, HttpExchange& exchange,
                                                  CancelToken* cancel, const ProxyChoice& proxy);
};

}  // namespace trevolin
