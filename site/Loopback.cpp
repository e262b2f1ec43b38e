#include "site/Loopback.h"

#include <httplib.h>
#include <sys/socket.h>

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

}  // namespace trevolin::site
