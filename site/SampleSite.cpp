#include "site/SampleSite.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "site/Loopback.h"
#include "site/NewLayoutPages.h"
#include "site/SitePages.h"

namespace trevolin::site {
namespace {

// A connection that trickles its request a byte at a time holds a worker for
// as long as it trickles, since each byte restarts the read timeout; enough
// workers keep a few dozen such connections from delaying anyone else.
constexpr int kWorkers = 96;
// A silent connection, or a client that stops reading, is let go after this.
constexpr int kReadWriteTimeoutSeconds = 3;

// httplib reads a Content-Length it cannot parse as 0; such a request is refused.
bool HasBadContentLength(const httplib::Request& request) {
    const std::size_t count = request.get_header_value_count("Content-Length");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string value = request.get_header_value("Content-Length", i);
        const bool digits = !value.empty() && std::all_of(value.begin(), value.end(), [](unsigned char c) {
            return std::isdigit(c) != 0;
        });
        if (!digits) return true;
    }
    return false;
}

}  // namespace

SampleSite::SampleSite(std::uint16_t port, RequestObserver observer)
    : server_(std::make_unique<httplib::Server>()) {
    httplib::Server& server = *server_;
    // A response goes out as head and body in two writes; without this, on a
    // kept-alive connection the body waits for the client's delayed ACK.
    server.set_tcp_nodelay(true);
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server.set_read_timeout(kReadWriteTimeoutSeconds, 0);
    server.set_write_timeout(kReadWriteTimeoutSeconds, 0);
    server.set_keep_alive_max_count(100);
    server.set_keep_alive_timeout(2);
    server.set_payload_max_length(64 * 1024);  // the site takes no uploads
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // Other methods fall through to httplib, which has no route for them.
        if (request.method != "GET" && request.method != "HEAD") {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if (HasBadContentLength(request)) {
            response.status = 400;
            return httplib::Server::HandlerResponse::Handled;
        }
        log_.Add(request.target);
        SitePage page = IsNewLayoutTarget(request.target) ? RespondNewLayout(request.target, root_)
                                                          : Respond(request.target, root_);
        response.status = page.status;
        response.body = std::move(page.body);
        response.set_header("Content-Type", page.contentType);
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
    });
    ObserveAnswers(server, std::move(observer));

    port_ = BindLoopback(server, port);
    if (port_ == 0) return;
    root_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
    // The handler reads root_, so the accept loop starts only once it is set.
    // Connections made before then wait in the listen queue.
    listener_.Listen(*server_);
}

SampleSite::~SampleSite() { listener_.Stop(); }

}  // namespace trevolin::site
