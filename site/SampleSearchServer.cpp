#include "site/SampleSearchServer.h"

#include <httplib.h>

#include "site/Loopback.h"
#include "site/SearchApi.h"
#include "site/SitePages.h"

namespace trevolin::site {
namespace {

constexpr char kContentType[] = "application/json; charset=utf-8";
constexpr int kReadWriteTimeoutSeconds = 3;

void Send(const ApiReply& reply, httplib::Response& response) {
    response.status = reply.status;
    response.set_content(reply.body, kContentType);
}

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SampleSearchServer::SampleSearchServer(std::uint16_t port, std::string siteRoot,
                                       RequestObserver observer)
    : server_(std::make_unique<httplib::Server>()), siteRoot_(std::move(siteRoot)) {
    httplib::Server& server = *server_;
    server.set_tcp_nodelay(true);
    server.set_read_timeout(kReadWriteTimeoutSeconds, 0);
    server.set_write_timeout(kReadWriteTimeoutSeconds, 0);
    server.set_payload_max_length(64 * 1024);  // a search is a few short keys

    // The lambda captures this; the destructor stops the listener before any member is destroyed,
    // so no handler runs on a gone object.
    auto answer = [this](const SearchRequest& request, httplib::Response& response) {
        const bool complete = Complete(request.keyword);
        Send(AnswerSearch(request, siteRoot_, complete, NowSeconds()), response);
    };
    server.Get("/api/search", [answer](const httplib::Request& request,
                                       httplib::Response& response) {
        // Read from the target as sent: httplib's own decoding leaves '+' a plus.
        SearchRequest search;
        search.keyword = QueryParameter(request.target, "kw");
        // An empty or absent src leaves the request's default sources.
        if (const std::string sources = QueryParameter(request.target, "src"); !sources.empty()) {
            search.sources = sources;
        }
        search.cloudTypes = SplitCloudTypes(QueryParameter(request.target, "cloud_types"));
        answer(search, response);
    });
    server.Post("/api/search",
                [answer](const httplib::Request& request, httplib::Response& response) {
                    const ParsedSearch parsed = SearchRequestFromJson(request.body);
                    // A body that is not a JSON object, or has a wrongly typed field, gets a 400
                    // carrying the parser's message.
                    if (!parsed.request) return Send(ErrorReply(400, parsed.error), response);
                    answer(*parsed.request, response);
                });
    server.Get("/api/health", [](const httplib::Request&, httplib::Response& response) {
        Send(AnswerHealth(), response);
    });
    // Any exception from a handler is answered as a JSON 500 error.
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            Send(ErrorReply(500, "服务器内部错误"), response);
        });
    ObserveAnswers(server, std::move(observer));

    port_ = BindLoopback(server, port);
    // When binding fails, port_ stays 0, root_ stays empty and no loop starts, so ok() is false.
    if (port_ == 0) return;
    root_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
    listener_.Listen(*server_);
}

SampleSearchServer::~SampleSearchServer() { listener_.Stop(); }

bool SampleSearchServer::Complete(const std::string& keyword) {
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(asksMutex_);
    // Keywords whose minute is over are forgotten, so the map stays small.
    std::erase_if(firstAsks_, [now](const auto& ask) { return now - ask.second >= kPluginTime; });
    // try_emplace inserts only when absent: the first ask records its time and returns false; a
    // repeat within the window finds the entry and returns true.
    const auto [ask, first] = firstAsks_.try_emplace(keyword, now);
    return !first;
}

}  // namespace trevolin::site
