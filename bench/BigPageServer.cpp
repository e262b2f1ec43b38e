/*
 * Answers each connection on a loopback address with one fixed, very large HTTP 200 response, on a
 * single background thread that the constructor starts. Run accepts clients one at a time and
 * hands each to Serve, which reads up to the end of the request head, writes the response head,
 * then streams the body from two prebuilt 64 KiB chunks. Every wait goes through WaitFor, which
 * also watches a self-pipe the destructor writes to and a deadline fixed at construction, so the
 * thread ends on either one. sent_ and requests_ are atomics that other threads read while it
 * runs.
 */
#include "bench/BigPageServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace trevolin::bench {
namespace {

// The size of each body chunk, the cap on a request head, and the socket send buffer asked for.
constexpr std::size_t kChunk = 64 * 1024;

// Lines of text that no check reads anything from.
std::string Filler(std::size_t size) {
    // Each line is 3 + 72 + 4 + 1 = 80 bytes; resize cuts the last line so the result is exactly
    // `size` bytes.
    const std::string line = "<p>" + std::string(72, 'x') + "</p>\n";
    std::string text;
    while (text.size() < size) text += line;
    text.resize(size);
    return text;
}

}  // namespace

BigPageServer::BigPageServer(const std::string& address, std::string pageStart,
                             std::uint64_t bodyBytes, std::chrono::seconds lifetime)
    : pageStart_(std::move(pageStart)),
      bodyBytes_(bodyBytes),
      end_(std::chrono::steady_clock::now() + lifetime) {
    int pipeEnds[2];
    // Any failed step returns early with thread_ never started, which is what ok() reports as
    // false.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    stopRead_ = UniqueFd(pipeEnds[0]);
    stopWrite_ = UniqueFd(pipeEnds[1]);
    listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener_.valid()) return;
    const int yes = 1;
    ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port; getsockname reads back the one chosen.
    socketAddress.sin_port = 0;
    if (::inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1 ||
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&socketAddress),
               sizeof(socketAddress)) != 0 ||
        ::listen(listener_.get(), 8) != 0) {
        return;
    }
    socklen_t length = sizeof(socketAddress);
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&socketAddress), &length);
    origin_ = "http://" + address + ":" + std::to_string(ntohs(socketAddress.sin_port));
    thread_ = std::thread([this] { Run(); });
}

BigPageServer::~BigPageServer() {
    // One byte on the stop pipe wakes the poll in WaitFor; join then waits for any Serve in
    // progress to return.
    if (stopWrite_.valid()) {
        const char byte = 'x';
        [[maybe_unused]] const ssize_t n = ::write(stopWrite_.get(), &byte, 1);
    }
    if (thread_.joinable()) thread_.join();
}

bool BigPageServer::WaitFor(int fd, short events) {
    // Polls in slices of at most 1000 ms and recomputes the time left each round: with 2500 ms
    // left it waits up to 1000, then 1000, then 500. It returns false on a poll error, on any
    // event on the stop pipe, or once the deadline has passed.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2] = {{fd, events, 0}, {stopRead_.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 || fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

bool BigPageServer::SendAll(int client, const char* data, std::size_t size, bool body) {
    std::size_t done = 0;
    while (done < size) {
        if (!WaitFor(client, POLLOUT)) return false;
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. MSG_DONTWAIT makes a full buffer
        // return EAGAIN, which loops back to waiting instead of blocking past a stop.
        const ssize_t n = ::send(client, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;  // the client went: a reset or a closed pipe
        done += static_cast<std::size_t>(n);
        if (body) sent_.fetch_add(static_cast<std::uint64_t>(n));
    }
    return true;
}

void BigPageServer::Run() {
    // Clients are served in turn; a second connection waits in the backlog of 8 until the first is
    // done.
    while (WaitFor(listener_.get(), POLLIN)) {
        const UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client.valid()) Serve(client.get());
    }
}

void BigPageServer::Serve(int client) {
    // Small socket buffers, so the bytes counted as sent are close to those read.
    const int buffer = static_cast<int>(kChunk);
    ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
    std::string head;
    char bytes[4096];
    // Reading stops at the blank line or after 64 KiB without one; the request's content is never
    // looked at.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kChunk) {
        if (!WaitFor(client, POLLIN)) return;
        const ssize_t n = ::recv(client, bytes, sizeof(bytes), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return;
        head.append(bytes, static_cast<std::size_t>(n));
    }
    requests_.fetch_add(1);
    const std::string responseHead =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
        "Content-Length: " +
        std::to_string(bodyBytes_) + "\r\nConnection: close\r\n\r\n";
    if (!SendAll(client, responseHead.data(), responseHead.size(), false)) return;
    // The first chunk is pageStart_ padded to 64 KiB; a 200-byte start gets 65336 bytes of filler.
    // When pageStart_ is longer than a chunk, min yields no filler and the first chunk is
    // pageStart_ alone.
    const std::string first = pageStart_ + Filler(kChunk - std::min(kChunk, pageStart_.size()));
    const std::string filler = Filler(kChunk);
    // Each round sends at most the rest of the body: 100,000,000 bytes are 1525 chunks of 65536
    // bytes plus a final 57,600.
    for (std::uint64_t done = 0; done < bodyBytes_;) {
        const std::string& chunk = done == 0 ? first : filler;
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(bodyBytes_ - done, chunk.size()));
        if (!SendAll(client, chunk.data(), size, true)) return;
        done += size;
    }
    ::shutdown(client, SHUT_WR);
}

}  // namespace trevolin::bench
