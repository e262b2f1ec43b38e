// Servers that misbehave. Every case must end without a crash, within the
// timeout and a small margin, with the right result or error text.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/LoopbackServer.h"
#include "tests/web/HangingLookup.h"
#include "text/CodePage.h"
#include "web/WebAccess.h"

namespace trevolin {
namespace {

using testing::RawResponse;
using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::Script;
using testing::Step;

// Each hostile case runs with a 2 s timeout. kDeadline adds a 1.5 s margin, so every case must
// finish within 3500 ms.
constexpr int kTimeoutSeconds = 2;
constexpr auto kDeadline = std::chrono::milliseconds(kTimeoutSeconds * 1000 + 1500);

// Holds the result text, the arguments as they stand after the call (so the out-arguments can be
// checked) and the wall time the call took.
struct Outcome {
    Text page;
    WebAccessArgs args;
    std::chrono::milliseconds took{};
};

// A TimeoutSeconds of 0 is replaced by kTimeoutSeconds, so callers that leave it unset get the 2 s
// case timeout. Only the WebAccess call itself is timed, and args are moved into the outcome
// afterwards with everything the routine wrote into them.
Outcome Fetch(const std::string& url, WebAccessArgs args = {}) {
    if (args.TimeoutSeconds == 0) args.TimeoutSeconds = kTimeoutSeconds;
    const auto started = std::chrono::steady_clock::now();
    Outcome outcome;
    outcome.page = WebAccess(url, args);
    outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    outcome.args = std::move(args);
    return outcome;
}

// Each byte becomes its own Send followed by a pause of pauseMs. For example, "hello" with 1000 ms
// gives ten steps and about 5 s of sending.
Script Trickle(const std::string& bytes, int pauseMs) {
    Script script;
    for (char c : bytes) {
        script.push_back(Step::Send(std::string(1, c)));
        script.push_back(Step::Pause(pauseMs));
    }
    return script;
}

struct HostileCase {
    const char* name;
    std::function<Script()> script;
    Text page;           // expected result text
    const char* error;   // expected ErrorText, UTF-8
    bool truncated = false;  // the body was cut short
};

class HostileServerTest : public ::testing::TestWithParam<HostileCase> {};

// Each row gets its own server, and the load must end before kDeadline whatever the server does.
// The expected error text is converted from UTF-8 to code page 936 before it is compared with
// ErrorText.
TEST_P(HostileServerTest, EndsInTimeWithTheRightResult) {
    const HostileCase& c = GetParam();
    LoopbackServer server([&c](const RecordedRequest&) { return c.script(); });
    const Outcome outcome = Fetch(server.Url("/"));
    EXPECT_LT(outcome.took, kDeadline);
    EXPECT_EQ(outcome.page, c.page);
    EXPECT_EQ(outcome.args.ErrorText, Utf8ToCp936(c.error));
    EXPECT_EQ(outcome.args.Truncated, c.truncated);
}

// One header line carrying 10u << 20 = 10485760 bytes of 'h', built once for the whole suite. The
// row that sends it expects no page and the 712 text.
const std::string k10MbHeader = "X-Big: " + std::string(10u << 20, 'h') + "\r\n";

// The rows split into two kinds. Failures before a complete header block give an empty page and
// 712. A body cut after the headers keeps the bytes that came, reports the status text and sets
// Truncated.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileServerTest,
    ::testing::Values(
        HostileCase{"idle_after_accept", [] { return Script{Step::Hold()}; }, "", "712 服务器未响应!"},
        HostileCase{"headers_never_finished",
                    [] { return Script{Step::Send("HTTP/1.1 200 OK\r\nX-A: 1\r\n"), Step::Hold()}; }, "",
                    "712 服务器未响应!"},
        HostileCase{"one_byte_a_second", [] { return Trickle("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 1000); },
                    "", "712 服务器未响应!"},
        HostileCase{"body_stalls_after_headers",
                    [] { return Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Step::Hold()}; },
                    "abc", "200 OK", true},
        // curl's speed check averages over seconds; a burst must not buy time.
        HostileCase{"burst_then_silence",
                    [] { return Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 400000\r\n\r\n" +
                                                  std::string(200000, 'x')),
                                       Step::Hold()}; },
                    std::string(200000, 'x'), "200 OK", true},
        HostileCase{"reset_mid_body",
                    [] { return Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"),
                                       Step::Pause(50), Step::Reset()}; },
                    "abc", "200 OK", true},
        HostileCase{"content_length_beyond_body",
                    [] { return Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nshort")}; },
                    "short", "200 OK", true},
        HostileCase{"broken_chunked_encoding",
                    [] { return Script{Step::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloZZZ\r\n")}; },
                    "hello", "200 OK", true},
        HostileCase{"chunked_body_without_its_last_chunk",
                    [] { return Script{Step::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n")}; },
                    "hello", "200 OK", true},
        HostileCase{"complete_chunked_body",
                    [] { return Script{Step::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")}; },
                    "hello", "200 OK", false},
        HostileCase{"body_ended_by_close",
                    [] { return Script{Step::Send("HTTP/1.1 200 OK\r\n\r\nuntil the end")}; },
                    "until the end", "200 OK", false},
        HostileCase{"ten_megabyte_header_block",
                    [] { return Script{Step::Send("HTTP/1.1 200 OK\r\n" + k10MbHeader + "Content-Length: 2\r\n\r\nok")}; },
                    "", "712 服务器未响应!"},
        HostileCase{"no_status_line", [] { return Script{Step::Send("garbage\r\n\r\nbody")}; }, "",
                    "712 服务器未响应!"},
        HostileCase{"status_without_reason",
                    [] { return Script{Step::Send("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok")}; }, "ok", "200"},
        // libcurl refuses a header with a zero byte as a malformed response.
        HostileCase{"zero_in_a_header",
                    [] { return Script{Step::Send(std::string("HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 2\r\n\r\nok", 50))}; },
                    "", "712 服务器未响应!"},
        HostileCase{"closed_before_anything", [] { return Script{Step::Reset()}; }, "", "712 服务器未响应!"},
        HostileCase{"invalid_gbk_passes_unchanged",
                    [] { return Script{Step::Send(RawResponse(200, "OK", "<meta charset=gbk>\x81\xff\xfe"))}; },
                    "<meta charset=gbk>\x81\xff\xfe", "200 OK"},
        HostileCase{"unknown_charset_left_alone",
                    [] { return Script{Step::Send(RawResponse(200, "OK", "<meta charset=x-klingon>\xe4\xb8\xad"))}; },
                    "<meta charset=x-klingon>\xe4\xb8\xad", "200 OK"},
        HostileCase{"lying_utf8_declaration",
                    [] { return Script{Step::Send(RawResponse(200, "OK", "<meta charset=utf-8>\xd6\xd0"))}; },
                    "<meta charset=utf-8>??", "200 OK"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileServerExtraTest, HundredMegabyteBodyIsCapped) {
    LoopbackServer server([](const RecordedRequest&) {
        // The header announces 104857600 bytes (100 << 20) and the server sends all of them.
        return Script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n"),
                      Step::Send(std::string(100u << 20, 'x'))};
    });
    // Not a timing case: the server may take its time to build the body.
    const Outcome outcome = Fetch(server.Url("/"), WebAccessArgs{.TimeoutSeconds = 60});
    // Both the result text and ResponseBody stop at kMaxResponseBody. The status text is still
    // "200 OK" and Truncated is set, so the cap counts as a cut body rather than a failure.
    EXPECT_EQ(outcome.page.size(), kMaxResponseBody);
    EXPECT_EQ(outcome.args.ResponseBody.size(), kMaxResponseBody);
    EXPECT_EQ(outcome.args.ErrorText, "200 OK");
    EXPECT_TRUE(outcome.args.Truncated);
}

// One body byte every 0.9 s never leaves the connection silent for the whole
// timeout, yet the page would take far longer than it: the load ends within
// the timeout as a cut-off page with the bytes that came.
TEST(HostileServerExtraTest, TrickledBodyEndsAsCutOff) {
    LoopbackServer server([](const RecordedRequest&) {
        // After the headers, 40 'z' bytes arrive 900 ms apart. Every gap is under the 2 s timeout,
        // yet the whole body would take about 36 s.
        Script script{Step::Send("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n")};
        for (const Step& step : Trickle(std::string(40, 'z'), 900)) script.push_back(step);
        return script;
    });
    const Outcome outcome = Fetch(server.Url("/"));
    EXPECT_LT(outcome.took, kDeadline);
    EXPECT_EQ(outcome.args.ErrorText, "200 OK");
    EXPECT_TRUE(outcome.args.Truncated);
    EXPECT_FALSE(outcome.page.empty());
    // Fewer than 40 bytes arrive before the load ends, and the page is only those bytes, all 'z'.
    EXPECT_LT(outcome.page.size(), 40u);
    EXPECT_EQ(outcome.page, std::string(outcome.page.size(), 'z'));
}

// A name lookup that does not answer must hold neither a cancel nor a
// timeout: both end the load long before the lookup would.
TEST(HostileServerExtraTest, HangingNameLookupHoldsNeitherCancelNorTimeout) {
    // The host is the one whose lookup the test shim holds for kHangingLookupTime, so port 8080 is
    // never reached.
    const std::string url = std::string("http://") + testing::kHangingLookupHost + ":8080/";
    const auto lookupEnds = std::chrono::duration_cast<std::chrono::milliseconds>(testing::kHangingLookupTime);
    // A quarter of the lookup time: 10 s gives 2500 ms, the bound both the cancel and the timeout
    // must beat.
    const auto wellBefore = lookupEnds / 4;

    CancelToken cancel;
    // Written by the canceller before it calls Cancel, and read only after join, so the read sees
    // the stored time.
    std::chrono::steady_clock::time_point cancelledAt;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancelledAt = std::chrono::steady_clock::now();
        cancel.Cancel();
    });
    WebAccessArgs cancelled{.Cancel = &cancel};
    EXPECT_EQ(WebAccess(url, cancelled), "");
    const auto returnedAt = std::chrono::steady_clock::now();
    canceller.join();
    // Measured from the cancel to the return rather than from the start of the call, so the
    // canceller's 200 ms sleep is not counted.
    EXPECT_LT(returnedAt - cancelledAt, wellBefore);
    EXPECT_EQ(cancelled.StatusCode, 0);

    // The second half checks that a 1 s timeout also ends the hanging lookup. The result is an
    // empty page with 711, the text of a send that failed before any connection.
    const Outcome timedOut = Fetch(url, WebAccessArgs{.TimeoutSeconds = 1});
    EXPECT_LT(timedOut.took, wellBefore);
    EXPECT_EQ(timedOut.page, "");
    EXPECT_EQ(timedOut.args.ErrorText, "711 发送请求失败!"_cp);
}

// The target's URL, port included, becomes the Location of a 301 from the first server, so
// following it means connecting to a different port.
TEST(HostileServerExtraTest, RedirectToAnotherPortIsFollowed) {
    LoopbackServer target([](const RecordedRequest&) { return Script{Step::Send(RawResponse(200, "OK", "moved here"))}; });
    const std::string location = target.Url("/there");
    LoopbackServer server([&location](const RecordedRequest&) {
        return Script{Step::Send("HTTP/1.1 301 Moved\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n")};
    });
    const Outcome outcome = Fetch(server.Url("/"));
    EXPECT_EQ(outcome.page, "moved here");
    EXPECT_EQ(outcome.args.ErrorText, "200 OK");
    // The target must see exactly one request, for /there, which shows the Location path was kept
    // as sent.
    ASSERT_EQ(target.Requests().size(), 1u);
    EXPECT_EQ(target.Requests()[0].target, "/there");
}

TEST(HostileServerExtraTest, GzipBodyIsNotDecoded) {
    const std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00\x86\xa6\x10\x36\x05\x00\x00\x00", 25);
    LoopbackServer server([&gzip](const RecordedRequest&) {
        return Script{Step::Send(RawResponse(200, "OK", gzip, "Content-Encoding: gzip\r\n"))};
    });
    const Outcome outcome = Fetch(server.Url("/"));
    // ResponseBody holds all 25 bytes exactly as sent: no Content-Encoding decoding is applied,
    // even though the response declares gzip.
    EXPECT_EQ(outcome.args.ResponseBody, Bytes(gzip));
    EXPECT_EQ(outcome.page, "\x1f\x8b\x08");  // the text stops at the first zero byte
}

TEST(HostileServerExtraTest, TwoThousandCookies) {
    std::string headers;
    // 2000 Set-Cookie lines, c0=0 through c1999=1999, in one response, while the caller sends
    // c5=old.
    for (int i = 0; i < 2000; ++i) headers += "Set-Cookie: c" + std::to_string(i) + "=" + std::to_string(i) + "; path=/\r\n";
    LoopbackServer server([&headers](const RecordedRequest&) {
        return Script{Step::Send(RawResponse(200, "OK", "ok", headers))};
    });
    WebAccessArgs args{.SendCookies = Text("c5=old")};
    const Outcome outcome = Fetch(server.Url("/"), std::move(args));
    EXPECT_EQ(outcome.page, "ok");
    EXPECT_LT(outcome.took, kDeadline);
    const Text& merged = *outcome.args.SendCookies;
    // The merged list starts with "c5=5;" because the old pair takes its new value in place.
    // Exactly 2000 semicolons means one entry per cookie name, with c5 not repeated.
    EXPECT_EQ(merged.rfind("c5=5;", 0), 0u);  // the old pair took the new value in place
    EXPECT_NE(merged.find("c1999=1999;"), Text::npos);
    EXPECT_EQ(std::count(merged.begin(), merged.end(), ';'), 2000);
}

}  // namespace
}  // namespace trevolin
