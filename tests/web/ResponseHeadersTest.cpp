/*
 * Checks how a raw response head is read into a WebAccessArgs by ApplyResponseHeaders: ErrorText
 * from the status line, RedirectTarget from a Location line, NewCookies from cookie lines and,
 * when SendCookies is present, a merge into it. StatusTextOf, RedirectTargetOf and
 * ContentTypeCharset read the same kind of block without an args object, and QuotedTextBetween is
 * checked as a marker search of its own. The cases record where matching is case-blind, where it
 * is exact, and how empty or malformed input ends.
 */
#include "web/ResponseHeaders.h"

#include <gtest/gtest.h>

#include "text/CodePage.h"
#include "web/WebAccess.h"

namespace trevolin {
namespace {

TEST(ResponseHeadersTest, RedirectWithCookies) {
    WebAccessArgs args;
    // A stale text from an earlier call, which the status line must overwrite.
    args.ErrorText = "713 earlier";
    ApplyResponseHeaders(
        "HTTP/1.1 302 Found\r\nLocation: /list.asp\r\nSet-Cookie: sid=7; path=/\r\n"
        "set-cookie: lang=cn\r\n\r\n",
        args);
    EXPECT_EQ(args.ErrorText, "302 Found");
    EXPECT_EQ(args.RedirectTarget, "/list.asp");
    // Cookie lines are found in any case; each gives its text before the first ';', and the pieces
    // are joined by "; ".
    EXPECT_EQ(args.NewCookies, "sid=7; lang=cn");
    // The stored block is expected with the lower-case "set-cookie" spelled "Set-Cookie".
    EXPECT_EQ(args.ResponseHeaders,
              "HTTP/1.1 302 Found\r\nLocation: /list.asp\r\nSet-Cookie: sid=7; path=/\r\n"
              "Set-Cookie: lang=cn\r\n\r\n");
}

struct CookieLineCase {
    const char* name;
    Text line;
    Text newCookies;
};

class CookieLineTest : public ::testing::TestWithParam<CookieLineCase> {};

TEST_P(CookieLineTest, ContributesItsCookie) {
    WebAccessArgs args;
    // Each line is wrapped in a minimal 200 head, so only that line can contribute a cookie.
    ApplyResponseHeaders("HTTP/1.1 200 OK\r\n" + GetParam().line + "\r\n\r\n", args);
    EXPECT_EQ(args.NewCookies, GetParam().newCookies);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CookieLineTest,
    ::testing::Values(
        CookieLineCase{"trimmed_without_semicolon", "Set-Cookie:  token=abc ", "token=abc"},
        CookieLineCase{"whole_line_when_no_marker", "X-Set-Cookie-Note: q", "X-Set-Cookie-Note: q"},
        // An empty cookie adds only "; ", which the final cut removes again.
        CookieLineCase{"empty_cookie", "X-Set-Cookie-Note: a; b", ""},
        CookieLineCase{"no_cookie_lines", "Server: x", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseHeadersTest, LocationNeedsTheBlank) {
    WebAccessArgs args;
    args.RedirectTarget = "kept";
    // "Location:/a" has no blank after the colon and is not taken, so the earlier value "kept"
    // survives.
    ApplyResponseHeaders("HTTP/1.1 301 Moved\r\nLocation:/a\r\n\r\n", args);
    EXPECT_EQ(args.RedirectTarget, "kept");
    // The upper-case LOCATION line is skipped and the exact "Location: " line wins.
    ApplyResponseHeaders("HTTP/1.1 301 Moved\r\nLOCATION: /a\r\nLocation: /b\r\n\r\n", args);
    EXPECT_EQ(args.RedirectTarget, "/b");
}

TEST(ResponseHeadersTest, NewCookiesAppendsAndCuts) {
    WebAccessArgs args;
    // NewCookies is appended to, not reset; with no cookie lines the closing two-character cut
    // still runs.
    args.NewCookies = "old=1";
    ApplyResponseHeaders("HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", args);
    EXPECT_EQ(args.NewCookies, "old");  // the last two characters are cut off
    args.NewCookies = "x=1; ";
    ApplyResponseHeaders("HTTP/1.1 200 OK\r\nSet-Cookie: y=2\r\n\r\n", args);
    // "x=1; " gains "y=2; ", and the cut of the last two characters leaves "x=1; y=2".
    EXPECT_EQ(args.NewCookies, "x=1; y=2");
}

TEST(ResponseHeadersTest, StatusNeedsALineEndAfterPositionTen) {
    WebAccessArgs args;
    // The status text starts at index 9; here the line end sits at index 9 itself, so ErrorText
    // stays empty.
    ApplyResponseHeaders("HTTP/1.1 \r\n\r\n", args);
    EXPECT_EQ(args.ErrorText, "");
    // No line end at all also leaves ErrorText empty.
    ApplyResponseHeaders("HTTP/1.1 204", args);
    EXPECT_EQ(args.ErrorText, "");
    // The line end is at index 12, so the text from index 9 is "200".
    ApplyResponseHeaders("HTTP/1.1 200\r\n\r\n", args);
    EXPECT_EQ(args.ErrorText, "200");
}

TEST(ResponseHeadersTest, SuppliedSendCookiesReceivesTheMerge) {
    WebAccessArgs args;
    args.SendCookies = "a=1; b=2";
    ApplyResponseHeaders("HTTP/1.1 200 OK\r\nSet-Cookie: b=3; path=/\r\nSet-Cookie: c=4\r\n\r\n",
                         args);
    // The merge replaces b=2 by b=3, adds c=4 and writes every pair with a closing ';' and no
    // blanks; NewCookies then takes the blank-free form too.
    EXPECT_EQ(*args.SendCookies, "a=1;b=3;c=4;");
    EXPECT_EQ(args.NewCookies, "b=3;c=4");
}

// What the share checks read of a header block without the routine's arguments.
TEST(ResponseHeadersTest, PartsOfABlock) {
    // Each row gives a block and what the three readers should return from it.
    const struct {
        Text block;
        Text status;
        std::optional<Text> location;
        Text charset;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n", "200 OK", std::nullopt, "utf-8"},
        {"HTTP/1.1 200 OK\r\ncontent-type: text/html;Charset=\"GBK\"; x=1\r\n\r\n", "200 OK", std::nullopt,
         "GBK"},
        {"HTTP/1.1 200\r\nContent-Type: text/html\r\nContent-Type: a; charset=big5\r\n\r\n", "200",
         std::nullopt, ""},  // the first Content-Type line speaks
        {"HTTP/1.1 302 Found\r\nLocation: /a\r\nlocation: /b\r\n\r\n", "302 Found", Text("/b"), ""},
        {"HTTP/1.1 301 Moved\r\nLocation: \r\n\r\n", "301 Moved", Text(""), ""},
        {"", "", std::nullopt, ""},
    };
    // RedirectTargetOf matches in any case and the last Location line wins; an empty Location
    // value gives an empty text, not nullopt; an empty block gives nothing everywhere.
    for (const auto& c : cases) {
        EXPECT_EQ(StatusTextOf(c.block), c.status) << c.block;
        EXPECT_EQ(RedirectTargetOf(c.block), c.location) << c.block;
        EXPECT_EQ(ContentTypeCharset(c.block), c.charset) << c.block;
    }
}

TEST(QuotedTextBetweenTest, Markers) {
    EXPECT_EQ(QuotedTextBetween("<a href=\"x.htm\">", "href=#引号"_cp, "#引号"_cp), "x.htm");
    // With 5 as the fourth argument the search finds the second "ab=", which begins at index 5,
    // and returns "2".
    EXPECT_EQ(QuotedTextBetween("ab=1;ab=2;", "ab=", ";", 5), "2");
    // A true last argument lets the lower-case marker match "Set-Cookie:", and the leading blank
    // of the value is kept.
    EXPECT_EQ(QuotedTextBetween("Set-Cookie: a=1;", "set-cookie:", ";", std::nullopt, true), " a=1");
    // Without that argument the lower-case marker is not found.
    EXPECT_EQ(QuotedTextBetween("Set-Cookie: a=1;", "set-cookie:", ";"), "");
    // Nothing between the markers gives "".
    EXPECT_EQ(QuotedTextBetween("x=;", "x=", ";"), "");
    // A missing end marker also gives "".
    EXPECT_EQ(QuotedTextBetween("x=1", "x=", ";"), "");
}

}  // namespace
}  // namespace trevolin
