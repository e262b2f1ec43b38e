#pragma once

// An HTTP server on 127.0.0.1 for tests and the sample site. Each request is
// answered by a script of raw steps (bytes to send, pauses, an early close,
// holding the connection open), so it can also misbehave in ways no library
// server will. Every request it received is recorded raw.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trevolin::testing {

struct RecordedRequest {
    std::string raw;     // head and body as received
    std::string head;    // request line and header lines, each ended by CR LF
    std::string method;  // "GET"
    std::string target;  // "/search.asp?wd=x" or an absolute URL through a proxy
    std::string body;

    // The value of the first header line named `name` (any case); empty if none.
    [[nodiscard]] std::string Header(const std::string& name) const;
    // The header lines after the request line, in order, without CR LF.
    [[nodiscard]] std::vector<std::string> HeaderLines() const;
};

struct Step {
    enum class Kind { Send, Pause, Reset, Hold, Close };
    Kind kind = Kind::Send;
    std::string bytes;
    int milliseconds = 0;

    static Step Send(std::string bytes) { return {Kind::Send, std::move(bytes), 0}; }
    static Step Pause(int ms) { return {Kind::Pause, {}, ms}; }
    // Closes at once, with a reset instead of an orderly end.
    static Step Reset() { return {Kind::Reset, {}, 0}; }
    // Keeps the connection open and silent until the client or the server goes.
    static Step Hold() { return {Kind::Hold, {}, 0}; }
    // Ends the connection at once in the orderly way, also on a kept-alive one.
    static Step Close() { return {Kind::Close, {}, 0}; }
};

// How connections live. By default each one carries one request and is then
// closed. Kept alive, a connection waits for the next request after each
// script that ran to its end, and is closed when none comes for `idleCloseMs`.
struct ConnectionPolicy {
    bool keepAlive = false;
    int idleCloseMs = 10'000;
};

using Script = std::vector<Step>;
using Handler = std::function<Script(const RecordedRequest&)>;

// A complete response with Content-Length; `extraHeaders` lines end in CR LF.
std::string RawResponse(int status, const std::string& reason, const std::string& body,
                         const std::string& extraHeaders = "");
// The same without "Connection: close", so the client may keep the connection.
std::string KeepAliveResponse(int status, const std::string& reason, const std::string& body,
                              const std::string& extraHeaders = "");

class LoopbackServer {
public:
    // port 0 picks a free port.
    explicit LoopbackServer(Handler handler, std::uint16_t port = 0, ConnectionPolicy policy = {});
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] bool ok() const { return listener_ >= 0; }
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by `path`.
    [[nodiscard]] std::string Url(const std::string& path = "/") const;
    [[nodiscard]] std::vector<RecordedRequest> Requests() const;
    // Connections accepted so far.
    [[nodiscard]] int AcceptedConnections() const { return accepted_.load(); }
    void ClearRequests();
    // Ends every connection and the listener; also done by the destructor.
    void Stop();

private:
    void AcceptLoop();
    void Serve(int client);
    // Reads one request into `request`, keeping bytes that follow it in
    // `pending`; false when the connection ended, went idle or the server stops.
    bool ReadRequest(int client, std::string& pending, RecordedRequest& request, int idleMs);
    // Runs a script; false when the connection must end after it.
    bool RunScript(int client, const Script& script);
    bool WaitOrStop(int milliseconds);

    Handler handler_;
    ConnectionPolicy policy_;
    std::atomic<int> accepted_{0};
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    int activeConnections_ = 0;
    std::vector<RecordedRequest> requests_;
};

}  // namespace trevolin::testing
