// The exchange over libcurl against servers on 127.0.0.1: which kind of
// failure each misbehaviour gives, the body cap, the redirect policy and the
// whole-exchange deadline.

#include "web/CurlExchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/LoopbackServer.h"
#include "web/CancelToken.h"

namespace trevolin {
namespace {

using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::Script;
using testing::Step;

using Clock = std::chrono::steady_clock;

// Builds a request with only the URL and the timeout set, so every other field keeps HttpRequest's
// defaults. The redirect test depends on this: its first exchange follows the redirect before the
// policy is set to None.
HttpRequest Get(const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
    HttpRequest request;
    request.url = url;
    request.timeout = timeout;
    return request;
}

// The server is destroyed when this returns, so the port it held has no listener by the time the
// caller connects, and the refusal case expects CouldNotConnect there. The empty script is never
// played because no request arrives.
std::uint16_t ClosedPort() {
    LoopbackServer gone([](const RecordedRequest&) { return Script{}; });
    return gone.port();
}

// One row of the misbehaviour table pairs a server script with every HttpResponse field the
// exchange must produce. connected defaults to true because every row's server accepts the
// connection.
struct KindCase {
    const char* name;
    std::function<Script()> script;
    HttpError error;
    int status;
    bool cutShort;
    std::string body;
    bool connected = true;
};

// Each row runs against a fresh server with a one-second timeout. The 2500 ms bound checks that no
// misbehaviour keeps the exchange much past that timeout.
TEST(CurlExchangeTest, EachMisbehaviourGivesItsKind) {
    const KindCase cases[] = {
        {"whole", [] { return Script{Step::Send(testing::RawResponse(200, "OK", "page"))}; }, HttpError::None, 200,
         false, "page"},
        {"reset_before_anything", [] { return Script{Step::Reset()}; }, HttpError::NoResponse, 0, false, ""},
        {"garbage", [] { return Script{Step::Send("garbage\r\n\r\nbody")}; }, HttpError::NoResponse, 0, false, ""},
        {"silence", [] { return Script{Step::Hold()}; }, HttpError::TimedOut, 0, false, ""},
        {"headers_never_end", [] { return Script{Step::Send("HTTP/1.1 200 OK\r\nX-A: 1\r\n"), Step::Hold()}; },
         HttpError::TimedOut, 0, false, ""},
        {"fewer_bytes_than_announced",
         [] { return Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")}; },
         HttpError::ReadFailed, 200, true, "abc"},
        {"reset_in_the_body",
         [] {
             // The 50 ms pause lets the three body bytes arrive before the reset. The reply
             // therefore keeps status 200 and "abc" as a cut body (ReadFailed) instead of failing
             // with NoResponse.
             return Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Step::Pause(50),
                           Step::Reset()};
         },
         HttpError::ReadFailed, 200, true, "abc"},
        {"silence_in_the_body",
         [] { return Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Step::Hold()}; },
         HttpError::TimedOut, 200, true, "abc"},
    };
    for (const KindCase& c : cases) {
        // The script is rebuilt from the row's factory for each connection. Capturing the row by
        // reference is sound because the cases array outlives every server made in the loop.
        LoopbackServer server([&c](const RecordedRequest&) { return c.script(); });
        const auto started = Clock::now();
        const HttpResponse reply = CurlExchange().Send(Get(server.Url("/"), std::chrono::seconds(1)), nullptr);
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2500)) << c.name;
        EXPECT_EQ(reply.error, c.error) << c.name;
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.cutShort, c.cutShort) << c.name;
        EXPECT_EQ(reply.body, Bytes(c.body)) << c.name;
        EXPECT_EQ(reply.connected, c.connected) << c.name;
        // detail is filled exactly when something failed, and headerBlock exactly when a status
        // line was parsed. In "fewer_bytes_than_announced", for example, status is 200 and error
        // is ReadFailed, so both are non-empty.
        EXPECT_EQ(reply.detail.empty(), c.error == HttpError::None) << c.name;
        EXPECT_EQ(reply.headerBlock.empty(), c.status == 0) << c.name;
    }
}

TEST(CurlExchangeTest, WithoutAServerOrAUsableUrl) {
    const HttpResponse refused =
        CurlExchange().Send(Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"), nullptr);
    EXPECT_EQ(refused.error, HttpError::CouldNotConnect);
    EXPECT_FALSE(refused.connected);
    EXPECT_FALSE(refused.detail.empty());  // libcurl's own words
    // Each of these is rejected as BadUrl: an empty string, a scheme other than http, a scheme
    // with no host, and text that is no URL at all.
    for (const char* url : {"", "ftp://127.0.0.1/x", "http://", "not a url"}) {
        EXPECT_EQ(CurlExchange().Send(Get(url), nullptr).error, HttpError::BadUrl) << url;
    }
}

TEST(CurlExchangeTest, FinalResponseWithItsReasonAndHeaderBlock) {
    LoopbackServer server([](const RecordedRequest&) {
        return Script{Step::Send("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nX-A: 1\r\n\r\ngone")};
    });
    const HttpResponse reply = CurlExchange().Send(Get(server.Url("/")), nullptr);
    EXPECT_EQ(reply.error, HttpError::None);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.reason, "Not Found");
    // headerBlock holds the status line and every header through the blank line, byte for byte,
    // while reason holds only the text after the status code.
    EXPECT_EQ(reply.headerBlock, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nX-A: 1\r\n\r\n");
    EXPECT_EQ(reply.body, Bytes(std::string("gone")));
}

TEST(CurlExchangeTest, BodyPastTheCapIsCutThere) {
    LoopbackServer server([](const RecordedRequest&) {
        return Script{Step::Send(testing::RawResponse(200, "OK", std::string(5000, 'x')))};
    });
    HttpRequest request = Get(server.Url("/"));
    // The server sends 5000 bytes against a cap of 1000. The exchange keeps exactly the first 1000
    // bytes, sets cutShort, reports TooLarge and still keeps the status 200 it had already read.
    request.maxBody = 1000;
    const HttpResponse reply = CurlExchange().Send(request, nullptr);
    EXPECT_EQ(reply.error, HttpError::TooLarge);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.cutShort);
    EXPECT_EQ(reply.body, Bytes(std::string(1000, 'x')));
}

TEST(CurlExchangeTest, RedirectPolicy) {
    LoopbackServer server([](const RecordedRequest& request) {
        if (request.target == "/start") {
            return Script{Step::Send("HTTP/1.1 302 Found\r\nLocation: /end\r\nContent-Length: 0\r\n\r\n")};
        }
        return Script{Step::Send(testing::RawResponse(200, "OK", "end"))};
    });
    HttpRequest request = Get(server.Url("/start"));
    // Under the default policy the 302 from /start is followed, so the final status and body are
    // those of /end.
    const HttpResponse followed = CurlExchange().Send(request, nullptr);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, Bytes(std::string("end")));
    // With RedirectPolicy::None the 302 itself comes back, and its Location line stays in
    // headerBlock for the caller to act on.
    request.redirects = RedirectPolicy::None;
    const HttpResponse kept = CurlExchange().Send(request, nullptr);
    EXPECT_EQ(kept.status, 302);
    EXPECT_NE(kept.headerBlock.find("Location: /end\r\n"), std::string::npos);
}

// The deadline ends an exchange that the timeout alone would let run on:
// a body that keeps coming, or a server that waits less than the timeout
// before each word.
TEST(CurlExchangeTest, DeadlineEndsTheWholeExchange) {
    const struct {
        const char* name;
        std::function<Script()> script;
        int status;
        bool cutShort;
    } cases[] = {
        {"trickled_body",
         [] {
             // The header promises 100 bytes, then one byte arrives every 100 ms. Each gap is far
             // below the 5 s timeout, but the whole body would take about 10 s, so only the
             // deadline can end it, with status 200 kept and cutShort set.
             Script script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")};
             for (int i = 0; i < 100; ++i) {
                 script.push_back(Step::Send("z"));
                 script.push_back(Step::Pause(100));
             }
             return script;
         },
         200, true},
        {"silence_before_the_headers", [] { return Script{Step::Hold()}; }, 0, false},
    };
    for (const auto& c : cases) {
        LoopbackServer server([&c](const RecordedRequest&) { return c.script(); });
        // The timeout is 5 s and the deadline is 1 s. A finish between 900 and 2000 ms shows that
        // the deadline ended the exchange without firing early, and that the timeout played no
        // part.
        HttpRequest request = Get(server.Url("/"), std::chrono::seconds(5));
        request.deadline = std::chrono::milliseconds(1000);
        const auto started = Clock::now();
        const HttpResponse reply = CurlExchange().Send(request, nullptr);
        const auto took = Clock::now() - started;
        EXPECT_GE(took, std::chrono::milliseconds(900)) << c.name;
        EXPECT_LT(took, std::chrono::milliseconds(2000)) << c.name;
        EXPECT_EQ(reply.error, HttpError::TimedOut) << c.name;
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.cutShort, c.cutShort) << c.name;
    }
}

TEST(CurlExchangeTest, CancelGivesItsOwnKind) {
    const struct {
        const char* name;
        Script script;
        int status;
    } cases[] = {
        {"before_the_headers", Script{Step::Hold()}, 0},
        {"in_the_body", Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Step::Hold()}, 200},
    };
    for (const auto& c : cases) {
        // Here the script is stored by value in the row and copied for each connection.
        LoopbackServer server([&c](const RecordedRequest&) { return c.script; });
        CancelToken cancel;
        // The cancel comes 200 ms in, far inside the 10 s timeout, so only the cancel can produce
        // a return under 1500 ms.
        std::thread canceller([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            cancel.Cancel();
        });
        const auto started = Clock::now();
        const HttpResponse reply = CurlExchange().Send(Get(server.Url("/"), std::chrono::seconds(10)), &cancel);
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1500)) << c.name;
        canceller.join();
        EXPECT_EQ(reply.error, HttpError::Cancelled) << c.name;
        EXPECT_EQ(reply.status, c.status) << c.name;
        // connected is true in both rows because the server accepted before the cancel. This is
        // what separates a cancel while waiting from one during connecting.
        EXPECT_TRUE(reply.connected) << c.name;
    }
}

}  // namespace
}  // namespace trevolin
