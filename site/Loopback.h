#pragma once

// Serving a cpp-httplib server on 127.0.0.1, as both sample servers do:
// binding it, its accept loop on a thread of its own, and ending that loop.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace httplib {
class Server;
}

namespace trevolin::site {

struct AnsweredRequest;

// Sets the server's socket options and binds it; port 0 picks a free one.
// Returns the port bound, or 0 when it cannot be (taken, not allowed).
std::uint16_t BindLoopback(httplib::Server& server, std::uint16_t port);

// Tells `observer` (if any) of every request the server answers, bad ones
// included, on the server's threads.
void ObserveAnswers(httplib::Server& server, std::function<void(const AnsweredRequest&)> observer);

// The accept loop of a bound server, from Listen until Stop or destruction.
// The server must outlive it.
class LoopbackListener {
  public:
    LoopbackListener() = default;
    ~LoopbackListener() { Stop(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Starts the loop: call it once what the handlers read is set.
    // Connections made before then wait in the listen queue.
    void Listen(httplib::Server& server);
    // Ends the loop and waits for its thread; nothing when it never started.
    void Stop();
    [[nodiscard]] bool Listening() const { return thread_.joinable(); }

  private:
    httplib::Server* server_ = nullptr;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace trevolin::site
