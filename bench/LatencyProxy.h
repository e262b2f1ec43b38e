#pragma once

// A TCP relay on 127.0.0.1 that makes a loopback server look far away. Every
// chunk it forwards arrives half a round trip after it was read, in either
// direction, and a new connection pays for its handshake before its first
// bytes go on. It counts the connections it accepted, so a benchmark can tell
// how many a client opened.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "bench/UniqueFd.h"

namespace trevolin::bench {

struct LatencySettings {
    std::chrono::milliseconds roundTrip{100};
    // A TLS connection's handshake costs one round trip more than TCP's own.
    bool tls = false;
};

class LatencyProxy {
public:
    // Relays to 127.0.0.1:targetPort from a free port of its own.
    LatencyProxy(std::uint16_t targetPort, LatencySettings settings);
    // Ends every connection at once, whatever is still in flight.
    ~LatencyProxy();
    LatencyProxy(const LatencyProxy&) = delete;
    LatencyProxy& operator=(const LatencyProxy&) = delete;

    [[nodiscard]] bool ok() const { return relay_.joinable(); }
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT/"
    [[nodiscard]] std::string Root() const;
    [[nodiscard]] int ConnectionsOpened() const { return connectionsOpened_.load(); }

private:
    void Relay();

    const std::uint16_t targetPort_;
    const LatencySettings settings_;
    std::uint16_t port_ = 0;
    UniqueFd listener_;
    UniqueFd stopRead_;
    UniqueFd stopWrite_;
    std::atomic<int> connectionsOpened_{0};
    std::thread relay_;
};

}  // namespace trevolin::bench
