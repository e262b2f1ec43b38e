#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace trevolin::testing {
namespace {

// Caps the bytes buffered before the blank line ending the head is found; past 1 MiB the
// connection is dropped.
constexpr std::size_t kMaxHead = 1u << 20;

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// send may write only part of the bytes, so this loops until all are sent. MSG_NOSIGNAL turns a
// closed peer into an error instead of a SIGPIPE that would end the test process.
bool SendAll(int socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Names match in any case; only spaces are skipped before the value, so "content-length:  12"
// gives "12".
std::string RecordedRequest::Header(const std::string& name) const {
    const std::string wanted = Lower(name);
    for (const std::string& line : HeaderLines()) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (Lower(line.substr(0, colon)) == wanted) {
            const std::size_t value = line.find_first_not_of(' ', colon + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return {};
}

// Starts at the request line's CR LF. Each round steps past the previous CR LF and stops at the
// empty line ending the head (end == start) or when no CR LF follows.
std::vector<std::string> RecordedRequest::HeaderLines() const {
    std::vector<std::string> lines;
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos || end == start) break;
        lines.push_back(head.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Content-Length comes from body.size(). extraHeaders goes just before the blank line, so each of
// its lines must end in CR LF.
std::string RawResponse(int status, const std::string& reason, const std::string& body,
                         const std::string& extraHeaders) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

std::string KeepAliveResponse(int status, const std::string& reason, const std::string& body,
                              const std::string& extraHeaders) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// Any failure returns early with listener_ at -1, so ok() is false and no accept thread is
// started.
LoopbackServer::LoopbackServer(Handler handler, std::uint16_t port, ConnectionPolicy policy)
    : handler_(std::move(handler)), policy_(policy) {
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) return;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 64) != 0) {
        ::close(listener_);
        listener_ = -1;
        return;
    }
    socklen_t length = sizeof(address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    // With port 0 the kernel picks the port; getsockname reads it back so Url reports the real
    // one.
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    // Stop runs first so no thread still polls the pipe when its ends are closed.
    Stop();
    for (int fd : stopPipe_) {
        if (fd >= 0) ::close(fd);
    }
}

std::string LoopbackServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> LoopbackServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void LoopbackServer::Stop() {
    // exchange lets only the first call go on; the destructor's later call returns at once.
    if (stopping_.exchange(true)) return;
    if (stopPipe_[1] >= 0) {
        const char byte = 'x';
        // The byte is never read, so the pipe stays readable and every later poll on it sees the
        // stop too.
        [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &byte, 1);
    }
    if (acceptor_.joinable()) acceptor_.join();
    std::unique_lock lock(mutex_);
    // The detached connection threads use this object, so it must outlive them all.
    idle_.wait(lock, [this] { return activeConnections_ == 0; });
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

bool LoopbackServer::WaitOrStop(int milliseconds) {
    pollfd stop{stopPipe_[0], POLLIN, 0};
    // True only when the whole time passed without a stop; a stop or a poll error gives false.
    return ::poll(&stop, 1, milliseconds) == 0;
}

void LoopbackServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Stop is checked before new clients, so once stopping, a waiting connection is left
        // unaccepted.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        accepted_.fetch_add(1);
        {
            std::lock_guard lock(mutex_);
            // Counted before the thread starts, so its decrement can never come before this
            // increment.
            ++activeConnections_;
        }
        std::thread([this, client] {
            Serve(client);
            ::close(client);
            std::lock_guard lock(mutex_);
            --activeConnections_;
            idle_.notify_all();
        }).detach();
    }
}

// The request ends at the head plus Content-Length: if "\r\n\r\n" starts at 96 the head is 100
// bytes, and a length of 5 needs 105 bytes in `pending`. Bytes past that stay there for the next
// request.
bool LoopbackServer::ReadRequest(int client, std::string& pending, RecordedRequest& request,
                                 int idleMs) {
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = 0;
    char buffer[65536];
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = pending.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                RecordedRequest probe;
                probe.head = pending.substr(0, headEnd + 4);
                const std::string length = probe.Header("Content-Length");
                wanted = length.empty() ? 0 : std::stoul(length);
            } else if (pending.size() > kMaxHead) {
                return false;
            }
        }
        if (headEnd != std::string::npos && pending.size() >= headEnd + 4 + wanted) break;
        pollfd fds[2] = {{client, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        // A timeout, a poll error or a stop all end the connection.
        if (::poll(fds, 2, idleMs) <= 0 || fds[1].revents != 0) return false;
        const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0) return false;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    request.raw = pending.substr(0, headEnd + 4 + wanted);
    request.head = pending.substr(0, headEnd + 4);
    request.body = pending.substr(headEnd + 4, wanted);
    pending.erase(0, headEnd + 4 + wanted);
    // Method and target are taken between the first two spaces; with fewer than two they stay
    // empty.
    const std::size_t space1 = request.head.find(' ');
    const std::size_t space2 = request.head.find(' ', space1 + 1);
    if (space1 != std::string::npos && space2 != std::string::npos) {
        request.method = request.head.substr(0, space1);
        request.target = request.head.substr(space1 + 1, space2 - space1 - 1);
    }
    return true;
}

bool LoopbackServer::RunScript(int client, const Script& script) {
    char buffer[65536];
    for (const Step& step : script) {
        switch (step.kind) {
            case Step::Kind::Send:
                if (!SendAll(client, step.bytes)) return false;
                break;
            case Step::Kind::Pause:
                if (!WaitOrStop(step.milliseconds)) return false;
                break;
            case Step::Kind::Reset: {
                // SO_LINGER with a zero time makes the close after Serve send a reset instead of
                // an orderly end.
                const linger reset{1, 0};
                ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
                return false;
            }
            case Step::Kind::Close:
                ::shutdown(client, SHUT_RDWR);
                return false;
            case Step::Kind::Hold:
                // Reads and discards whatever the client sends until it hangs up, errs or the
                // server stops.
                for (;;) {
                    pollfd fds[2] = {{client, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
                    if (::poll(fds, 2, -1) < 0) continue;
                    if (fds[1].revents != 0) return false;
                    if (fds[0].revents & (POLLHUP | POLLERR)) return false;
                    if (fds[0].revents & POLLIN) {
                        if (::recv(client, buffer, sizeof(buffer), 0) <= 0) return false;
                    }
                }
        }
    }
    return true;
}

void LoopbackServer::Serve(int client) {
    const int noDelay = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    std::string pending;
    for (bool first = true;; first = false) {
        RecordedRequest request;
        // The first request on any connection gets 10 seconds; later ones on a kept-alive
        // connection wait idleCloseMs.
        const int idleMs = first || !policy_.keepAlive ? 10000 : policy_.idleCloseMs;
        if (!ReadRequest(client, pending, request, idleMs)) {
            // An idle kept-alive connection ends in the orderly way.
            if (!first) ::shutdown(client, SHUT_RDWR);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        // A script that ended the connection skips the drain below.
        if (!RunScript(client, handler_(request))) return;
        if (!policy_.keepAlive) break;
    }
    char buffer[65536];
    ::shutdown(client, SHUT_WR);
    // Wait for the client to close first, so unread request bytes cannot turn
    // the close into a reset that loses the response.
    for (int rounds = 0; rounds < 20; ++rounds) {
        // Up to 20 rounds of 100 ms, about two seconds, waiting for end of file, an error or a
        // stop.
        pollfd fds[2] = {{client, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, 100) < 0 || fds[1].revents != 0) return;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
            ::recv(client, buffer, sizeof(buffer), 0) <= 0) {
            return;
        }
    }
}

}  // namespace trevolin::testing
