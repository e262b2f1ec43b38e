#pragma once

// Binding a cpp-httplib server to 127.0.0.1, as both sample servers do.

#include <cstdint>

namespace httplib {
class Server;
}

namespace trevolin::site {

// Sets the server's socket options and binds it; port 0 picks a free one.
// Returns the port bound, or 0 when it cannot be (taken, not allowed).
std::uint16_t BindLoopback(httplib::Server& server, std::uint16_t port);

}  // namespace trevolin::site
