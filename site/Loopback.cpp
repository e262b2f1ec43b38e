#include "site/Loopback.h"

#include <httplib.h>
#include <sys/socket.h>

#include "site/SampleSite.h"

namespace trevolin::site {
namespace {

// SO_REUSEADDR alone: httplib's default adds SO_REUSEPORT, with which a second
// server on a port already served would start instead of failing.
void ReuseAddressOnly(int socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace

std::uint16_t BindLoopback(httplib::Server& server, std::uint16_t port) {
    server.set_socket_options(ReuseAddressOnly);
    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    return bound > 0 ? static_cast<std::uint16_t>(bound) : 0;
}

void ObserveAnswers(httplib::Server& server, std::function<void(const AnsweredRequest&)> observer) {
    if (!observer) return;
    server.set_logger([observer = std::move(observer)](const httplib::Request& request,
                                                       const httplib::Response& response) {
        observer(AnsweredRequest{request.method, request.target, request.version, response.status});
    });
}

void LoopbackListener::Listen(httplib::Server& server) {
    server_ = &server;
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        ended_ = true;
    });
}

void LoopbackListener::Stop() {
    if (!thread_.joinable()) return;
    // stop() does nothing before the accept loop has begun, so wait for that.
    while (!server_->is_running() && !ended_) std::this_thread::yield();
    server_->stop();
    thread_.join();
}

}  // namespace trevolin::site
