#pragma once

// Raw request bytes to a server on 127.0.0.1 and the one response they get,
// for requests no HTTP client library would send.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace trevolin::testing {

struct RawResponse {
    std::string statusLine;  // "HTTP/1.1 200 OK"; empty when none came
    std::string head;        // status line and headers, each ended by CR LF
    std::string body;
};

// Sends `request` on a new connection and reads one response with a
// Content-Length. A receive limit turns a server that never answers into a
// failed test instead of a hung one.
inline RawResponse RawExchange(std::uint16_t port, const std::string& request) {
    RawResponse response;
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return response;
    const timeval limit{30, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::string received;
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        std::size_t headEnd = std::string::npos;
        std::size_t length = 0;
        char buffer[4096];
        while (headEnd == std::string::npos || received.size() < headEnd + 4 + length) {
            const ssize_t n = ::recv(socket, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
            if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t field = received.find("\r\nContent-Length: ");
                if (field < headEnd) length = std::strtoul(received.c_str() + field + 18, nullptr, 10);
            }
        }
        if (headEnd != std::string::npos) {
            response.head = received.substr(0, headEnd + 2);
            response.statusLine = received.substr(0, received.find("\r\n"));
            response.body = received.substr(headEnd + 4, length);
        }
    }
    ::close(socket);
    return response;
}

}  // namespace trevolin::testing
