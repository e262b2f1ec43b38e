#include "bench/LatencyProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <vector>

namespace trevolin::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::string bytes;
    bool end = false;  // the sender closed its side here
};

// Everything travelling one way: from the socket it is read from to the one
// it is written to.
struct Leg {
    std::deque<Chunk> inFlight;
    std::string sending;     // arrived, but the destination has not taken it all yet
    bool ended = false;      // the source has closed its side
    bool delivered = false;  // ... and the destination has been told so
};

struct Link {
    UniqueFd client;
    UniqueFd server;
    Clock::time_point handshakeDone;  // the client's bytes wait for this
    Leg up;                           // client to server
    Leg down;                         // server to client
    bool broken = false;

    [[nodiscard]] bool Finished() const { return broken || (up.delivered && down.delivered); }
};

void SetNoDelay(int socket) {
    // Small writes must go at once, or Nagle's algorithm adds delays of its own.
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

UniqueFd ConnectTo(std::uint16_t port) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return {};
    const sockaddr_in address = Loopback(port);
    // On loopback the connection is made at once, so blocking here costs nothing.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
        0) {
        return {};
    }
    ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) | O_NONBLOCK);
    SetNoDelay(socket.get());
    return socket;
}

// Reads what `from` has; it arrives half a round trip later, and never before
// `notBefore`. False when the connection broke.
bool Receive(int from, Leg& leg, Clock::time_point notBefore, Clock::duration halfTrip) {
    char buffer[65536];
    const ssize_t n = ::recv(from, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    const Clock::time_point due = std::max(Clock::now(), notBefore) + halfTrip;
    if (n == 0) {
        leg.ended = true;
        leg.inFlight.push_back(Chunk{due, {}, true});
    } else {
        leg.inFlight.push_back(Chunk{due, std::string(buffer, static_cast<std::size_t>(n)), false});
    }
    return true;
}

// Writes to `to` whatever has arrived by now. False when the connection broke.
bool Deliver(Leg& leg, int to) {
    const Clock::time_point now = Clock::now();
    for (;;) {
        if (!leg.sending.empty()) {
            const ssize_t n =
                ::send(to, leg.sending.data(), leg.sending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            leg.sending.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (leg.inFlight.empty() || leg.inFlight.front().due > now) return true;
        Chunk chunk = std::move(leg.inFlight.front());
        leg.inFlight.pop_front();
        if (chunk.end) {
            ::shutdown(to, SHUT_WR);
            leg.delivered = true;
            return true;
        }
        leg.sending = std::move(chunk.bytes);
    }
}

// What to wait for on one socket: bytes to read while its side is open, room
// to write while bytes wait for it. -1 leaves the socket out of the poll.
pollfd Interest(int socket, const Leg& readLeg, const Leg& writeLeg) {
    const short events =
        static_cast<short>((readLeg.ended ? 0 : POLLIN) | (writeLeg.sending.empty() ? 0 : POLLOUT));
    return pollfd{events != 0 ? socket : -1, events, 0};
}

}  // namespace

LatencyProxy::LatencyProxy(std::uint16_t targetPort, LatencySettings settings)
    : targetPort_(targetPort), settings_(settings) {
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) return;
    stopRead_ = UniqueFd(stop[0]);
    stopWrite_ = UniqueFd(stop[1]);
    listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener_.valid()) return;
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof(address);
    if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
            0 ||
        ::listen(listener_.get(), 64) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
    relay_ = std::thread(&LatencyProxy::Relay, this);
}

LatencyProxy::~LatencyProxy() {
    if (!relay_.joinable()) return;
    const char stop = 0;
    [[maybe_unused]] const ssize_t written = ::write(stopWrite_.get(), &stop, 1);
    relay_.join();
}

std::string LatencyProxy::Root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void LatencyProxy::Relay() {
    const auto halfTrip = std::chrono::duration_cast<Clock::duration>(settings_.roundTrip) / 2;
    const auto handshake =
        std::chrono::duration_cast<Clock::duration>(settings_.roundTrip) * (settings_.tls ? 2 : 1);
    std::vector<Link> links;
    std::vector<pollfd> polled;
    for (;;) {
        // Sleep until a socket is ready or the next chunk is due.
        polled = {{stopRead_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
        Clock::time_point wake = Clock::time_point::max();
        for (const Link& link : links) {
            polled.push_back(Interest(link.client.get(), link.up, link.down));
            polled.push_back(Interest(link.server.get(), link.down, link.up));
            for (const Leg* leg : {&link.up, &link.down}) {
                if (leg->sending.empty() && !leg->inFlight.empty())
                    wake = std::min(wake, leg->inFlight.front().due);
            }
        }
        timespec timeout{};
        const timespec* wait = nullptr;
        if (wake != Clock::time_point::max()) {
            const auto left = std::max(Clock::duration::zero(), wake - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            wait = &timeout;
        }
        if (::ppoll(polled.data(), polled.size(), wait, nullptr) < 0 && errno != EINTR) return;
        if (polled[0].revents != 0) return;

        if (polled[1].revents != 0) {
            for (;;) {
                UniqueFd client(
                    ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
                if (!client.valid()) break;
                connectionsOpened_.fetch_add(1);
                UniqueFd server = ConnectTo(targetPort_);
                if (!server.valid()) continue;  // the client sees its connection close
                SetNoDelay(client.get());
                Link link;
                link.client = std::move(client);
                link.server = std::move(server);
                link.handshakeDone = Clock::now() + handshake;
                links.push_back(std::move(link));
            }
        }

        // Only the links polled above have an entry; new ones come after them.
        const std::size_t polledLinks = (polled.size() - 2) / 2;
        for (std::size_t i = 0; i < links.size(); ++i) {
            Link& link = links[i];
            const bool clientReady = i < polledLinks && polled[2 + 2 * i].revents != 0;
            const bool serverReady = i < polledLinks && polled[3 + 2 * i].revents != 0;
            if (clientReady && !link.up.ended) {
                link.broken |= !Receive(link.client.get(), link.up, link.handshakeDone, halfTrip);
            }
            if (serverReady && !link.down.ended) {
                link.broken |=
                    !Receive(link.server.get(), link.down, Clock::time_point::min(), halfTrip);
            }
            if (!link.up.delivered) link.broken |= !Deliver(link.up, link.server.get());
            if (!link.down.delivered) link.broken |= !Deliver(link.down, link.client.get());
        }
        std::erase_if(links, [](const Link& link) { return link.Finished(); });
    }
}

}  // namespace trevolin::bench
