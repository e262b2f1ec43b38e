// Loads to the same host and port reuse an idle connection; a server that
// closes one in the meantime costs no load, and the request bytes stay as
// they are.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/LoopbackServer.h"
#include "web/WebAccess.h"

namespace trevolin {
namespace {

using testing::ConnectionPolicy;
using testing::KeepAliveResponse;
using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::Script;
using testing::Step;

// Answers each request with its own target, on a connection kept open.
Script EchoTarget(const RecordedRequest& request) {
    return {Step::Send(KeepAliveResponse(200, "OK", request.target))};
}

// Each load must give the page its request asked for, with the status.
void ExpectLoads(LoopbackServer& server, int count, std::chrono::milliseconds gap = {}) {
    for (int i = 0; i < count; ++i) {
        const std::string path = "/page/" + std::to_string(i);
        WebAccessArgs args;
        EXPECT_EQ(WebAccess(server.Url(path), args), path) << i;
        EXPECT_EQ(args.ErrorText, "200 OK") << i;
        EXPECT_FALSE(args.Truncated) << i;
        if (gap.count() > 0) std::this_thread::sleep_for(gap);
    }
}

TEST(WebConnectionReuseTest, TwentyLoadsToOneSiteOpenOneConnection) {
    LoopbackServer server(EchoTarget, 0, ConnectionPolicy{.keepAlive = true});
    ExpectLoads(server, 20);
    EXPECT_EQ(server.AcceptedConnections(), 1);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 20u);
    // The same bytes as on a new connection: nothing asks to keep it.
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.Header("Connection"), "");
        EXPECT_EQ(request.Header("Keep-Alive"), "");
    }
    EXPECT_EQ(requests[0].raw.substr(requests[0].raw.find("\r\n")),
              requests[19].raw.substr(requests[19].raw.find("\r\n")));
}

TEST(WebConnectionReuseTest, TwoSitesKeepTheirOwnConnections) {
    LoopbackServer first(EchoTarget, 0, ConnectionPolicy{.keepAlive = true});
    LoopbackServer second(EchoTarget, 0, ConnectionPolicy{.keepAlive = true});
    for (int round = 0; round < 5; ++round) {
        ExpectLoads(first, 1);
        ExpectLoads(second, 1);
    }
    EXPECT_EQ(first.AcceptedConnections(), 1);
    EXPECT_EQ(second.AcceptedConnections(), 1);
}

// The server ends each idle connection before the next load comes.
TEST(WebConnectionReuseTest, ServerClosingAnIdleConnectionCostsNoLoad) {
    LoopbackServer server(EchoTarget, 0, ConnectionPolicy{.keepAlive = true, .idleCloseMs = 50});
    ExpectLoads(server, 5, std::chrono::milliseconds(250));
    EXPECT_EQ(server.AcceptedConnections(), 5);
}

// The server closes right after each response, without saying so: the
// next load may find the connection closing under it.
TEST(WebConnectionReuseTest, ServerClosingRightAfterTheResponseCostsNoLoad) {
    LoopbackServer server(
        [](const RecordedRequest& request) {
            return Script{Step::Send(KeepAliveResponse(200, "OK", request.target)), Step::Close()};
        },
        0, ConnectionPolicy{.keepAlive = true});
    ExpectLoads(server, 30);
    EXPECT_EQ(server.AcceptedConnections(), 30);
}

// The server drops a kept connection as the next request comes, with a
// reset or in the orderly way, before any byte of a response: the request
// goes again on a new connection, a POST with its body.
TEST(WebConnectionReuseTest, KeptConnectionDroppedUnderARequestIsRetriedOnce) {
    const struct {
        const char* name;
        Step drop;
        int method;
    } cases[] = {
        {"reset_get", Step::Reset(), 0},
        {"close_get", Step::Close(), 0},
        {"reset_post", Step::Reset(), 1},
        {"close_post", Step::Close(), 1},
    };
    for (const auto& c : cases) {
        std::atomic<int> served{0};
        LoopbackServer server(
            [&served, &c](const RecordedRequest& request) {
                // Every second request meets the drop, so each one after the
                // first arrives on a kept connection that then goes away.
                if (++served % 2 == 0) return Script{c.drop};
                return Script{Step::Send(KeepAliveResponse(200, "OK", request.target + ":" + request.body))};
            },
            0, ConnectionPolicy{.keepAlive = true});
        for (int i = 0; i < 4; ++i) {
            const std::string path = "/page/" + std::to_string(i);
            WebAccessArgs args{.Method = c.method, .PostData = c.method == 1 ? "q=" + std::to_string(i) : ""};
            const std::string body = c.method == 1 ? "q=" + std::to_string(i) : "";
            EXPECT_EQ(WebAccess(server.Url(path), args), path + ":" + body) << c.name << " " << i;
            EXPECT_EQ(args.ErrorText, "200 OK") << c.name << " " << i;
        }
        EXPECT_EQ(server.AcceptedConnections(), 4) << c.name;
    }
}

// The timeout counts on a reused connection as on a new one, and a server
// that stays silent there is a missing response, not a failed send.
TEST(WebConnectionReuseTest, SilenceOnAReusedConnectionEndsWithinTheTimeout) {
    LoopbackServer server(
        [](const RecordedRequest& request) {
            if (request.target == "/stalls") {
                return Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"), Step::Hold()};
            }
            if (request.target == "/silent") return Script{Step::Hold()};
            return EchoTarget(request);
        },
        0, ConnectionPolicy{.keepAlive = true});
    const auto deadline = std::chrono::milliseconds(2500);  // the timeout and a margin
    const struct {
        const char* path;
        Text page;
        const char* error;
        bool truncated;
    } cases[] = {
        {"/stalls", "abc", "200 OK", true},
        {"/silent", "", "712 \xB7\xFE\xCE\xF1\xC6\xF7\xCE\xB4\xCF\xEC\xD3\xA6!", false},
    };
    for (const auto& c : cases) {
        ExpectLoads(server, 1);
        const int before = server.AcceptedConnections();
        WebAccessArgs args{.TimeoutSeconds = 1};
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(WebAccess(server.Url(c.path), args), c.page) << c.path;
        EXPECT_LT(std::chrono::steady_clock::now() - started, deadline) << c.path;
        EXPECT_EQ(args.ErrorText, c.error) << c.path;
        EXPECT_EQ(args.Truncated, c.truncated) << c.path;
        EXPECT_EQ(server.AcceptedConnections(), before) << c.path << ": the connection was reused";
    }
}

// A cancelled transfer leaves no half-read connection behind for the next load.
TEST(WebConnectionReuseTest, CancelledLoadLeavesNothingForTheNext) {
    LoopbackServer server(
        [](const RecordedRequest& request) {
            if (request.target == "/slow") {
                return Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"), Step::Hold()};
            }
            return EchoTarget(request);
        },
        0, ConnectionPolicy{.keepAlive = true});
    ExpectLoads(server, 1);
    CancelToken cancel;
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel.Cancel();
    });
    WebAccessArgs slow{.Cancel = &cancel};
    (void)WebAccess(server.Url("/slow"), slow);
    canceller.join();
    ExpectLoads(server, 2);
}

}  // namespace
}  // namespace trevolin
