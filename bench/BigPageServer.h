#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "bench/UniqueFd.h"

namespace trevolin::bench {

// A net disk whose share pages are huge: on a loopback address of its own,
// it answers every request, one connection at a time, with 200 and a body of
// `bodyBytes` that starts with `pageStart` and goes on with filler, made in
// 64 KiB chunks so the server holds one chunk, not the body. It counts the
// body bytes it got off its hands, and stops by itself after `lifetime`.
class BigPageServer {
  public:
    // `address`: "127.0.0.N"; the port is picked free.
    BigPageServer(const std::string& address, std::string pageStart, std::uint64_t bodyBytes,
                  std::chrono::seconds lifetime);
    ~BigPageServer();
    BigPageServer(const BigPageServer&) = delete;
    BigPageServer& operator=(const BigPageServer&) = delete;

    [[nodiscard]] bool ok() const { return thread_.joinable(); }
    // "http://127.0.0.N:PORT"
    [[nodiscard]] std::string Origin() const { return origin_; }
    // Body bytes written to connections so far, the socket buffers' included.
    [[nodiscard]] std::uint64_t BodyBytesSent() const { return sent_.load(); }
    [[nodiscard]] int Requests() const { return requests_.load(); }

  private:
    void Run();
    void Serve(int client);
    // Waits until `fd` is ready for `events`; false once stopped or past the lifetime.
    bool WaitFor(int fd, short events);
    bool SendAll(int client, const char* data, std::size_t size, bool body);

    std::string pageStart_;
    std::uint64_t bodyBytes_;
    std::chrono::steady_clock::time_point end_;
    UniqueFd listener_;
    UniqueFd stopRead_;
    UniqueFd stopWrite_;
    std::string origin_;
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace trevolin::bench
