/*
 * Turns what a page's patterns match into plain values: HTML into text with tags dropped and
 * entities decoded, links made absolute through libcurl's URL parser, and dates as sites write
 * them into epoch milliseconds. DecodeEntityAt does the entity work for both DecodeHtmlEntities
 * and PlainTextOfHtml, PartsWords decides which tags become a blank, and ReadNumber reads the date
 * fields for TimeMsOfDate. The functions share no state; ResolveLink makes its own curl URL handle
 * on each call.
 */
#include "sources/RowText.h"

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cctype>

#include "sources/ServerFields.h"
#include "text/CodePage.h"
#include "web/CurlUrl.h"
#include "web/UrlEscape.h"

namespace trevolin {
namespace {

// Besides ASCII white space, the no-break space and the ideographic space count as blanks, so they
// collapse like any other.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' ||
           c == u'\u00A0' || c == u'\u3000';
}

// Zero, a value past U+10FFFF or a lone surrogate becomes U+FFFD; above U+FFFF a surrogate pair is
// written, e.g. 0x1F600 less 0x10000 is 0xF600, giving D83D then DE00.
void AppendCodePoint(std::u16string& out, std::uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code >= 0x10000) {
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
        out += static_cast<char16_t>(code);
    }
}

// The character of the entity at the start of `text` ("&amp;"), appended to
// `out`; the entity's length, 0 when it is none known.
std::size_t DecodeEntityAt(std::u16string_view text, std::u16string& out) {
    const std::size_t semicolon = text.find(u';');
    // The ';' must fall 2 to 10 units in, so the name is 1 to 9 characters; a farther or missing
    // ';' means no entity here.
    if (semicolon == std::u16string_view::npos || semicolon < 2 || semicolon > 10) return 0;
    const std::u16string_view name = text.substr(1, semicolon - 1);
    if (name[0] == u'#') {
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const std::u16string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return 0;
        std::uint32_t code = 0;
        for (char16_t c : digits) {
            int value = -1;
            if (c >= u'0' && c <= u'9') value = c - u'0';
            if (hex && c >= u'a' && c <= u'f') value = c - u'a' + 10;
            if (hex && c >= u'A' && c <= u'F') value = c - u'A' + 10;
            if (value < 0) return 0;
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
            // Clamping keeps a run of digits from growing further, and AppendCodePoint turns the
            // clamped value into U+FFFD.
            if (code > 0x10FFFF) code = 0x110000;
        }
        AppendCodePoint(out, code);
        // The length covers the '&' and the ';': "&#x41;" appends 'A' and returns 6.
        return semicolon + 1;
    }
    static constexpr std::array<std::pair<std::u16string_view, char16_t>, 6> kNamed{{
        {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'},
        {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", u' '},
    }};
    for (const auto& [known, character] : kNamed) {
        if (name == known) {
            out += character;
            return semicolon + 1;
        }
    }
    // An unknown name returns 0, so the caller copies the '&' and goes on, leaving the entity as
    // written.
    return 0;
}

std::u16string DecodeEntities(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == u'&') {
            // On 0 only the '&' is copied, and the characters after it are scanned again as
            // ordinary text.
            if (const std::size_t length = DecodeEntityAt(text.substr(at), out); length > 0) {
                at += length;
                continue;
            }
        }
        out += text[at++];
    }
    return out;
}

// The name is the leading letters and digits, lowercased, with a closing '/' dropped, so "</P>"
// and "br/" both match; a comment "<!--" gives an empty name and parts nothing.
bool PartsWords(std::u16string_view tag) {
    if (!tag.empty() && tag[0] == u'/') tag.remove_prefix(1);
    std::string name;
    for (char16_t c : tag) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) break;
        name += static_cast<char>(std::tolower(static_cast<int>(c)));
    }
    static constexpr std::array<std::string_view, 12> kBlocks{
        "br", "p", "div", "li", "tr", "td", "th", "h1", "h2", "h3", "dd", "dt"};
    for (std::string_view block : kBlocks) {
        if (name == block) return true;
    }
    return false;
}

// Reads at most `most` digits from `at` and moves `at` past them; false when no digit is there.
bool ReadNumber(std::string_view text, std::size_t& at, std::size_t most, int& value) {
    std::size_t digits = 0;
    value = 0;
    while (at < text.size() && digits < most && std::isdigit(static_cast<unsigned char>(text[at]))) {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++digits;
    }
    return digits > 0;
}

}  // namespace

std::string DecodeHtmlEntities(std::u16string_view value) {
    return Utf16ToUtf8(DecodeEntities(value));
}

std::string PlainTextOfHtml(std::u16string_view html) {
    // Inline tags inside a word must not part it (<b>Ha</b>llo); a line
    // break or a block does.
    std::u16string text;
    text.reserve(html.size());
    for (std::size_t at = 0; at < html.size(); ++at) {
        if (html[at] == u'<') {
            const std::size_t close = html.find(u'>', at);
            if (close == std::u16string_view::npos) break;  // a tag cut off by the match
            if (PartsWords(html.substr(at + 1, close - at - 1))) text += u' ';
            at = close;
            continue;
        }
        text += html[at];
    }
    // Entities are decoded only after tags are gone, so "&lt;b&gt;" stays as the text "<b>"
    // instead of being removed as a tag.
    const std::u16string decoded = DecodeEntities(text);
    std::u16string collapsed;
    collapsed.reserve(decoded.size());
    bool blank = false;
    for (char16_t c : decoded) {
        if (IsBlank(c)) {
            // A blank is only remembered once something is collected, and only written before the
            // next visible character, so none are left at either end.
            blank = !collapsed.empty();
            continue;
        }
        if (blank) collapsed += u' ';
        blank = false;
        collapsed += c;
    }
    return Utf16ToUtf8(collapsed);
}

bool IsHttpLink(std::string_view link) {
    const auto starts = [link](std::string_view scheme) {
        if (link.size() < scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            // The scheme literals are lowercase, so only the link's characters are folded.
            if (std::tolower(static_cast<unsigned char>(link[i])) != scheme[i]) return false;
        }
        return true;
    };
    return starts("http://") || starts("https://");
}

std::optional<std::string> ResolveLink(std::string_view base, std::string_view link) {
    while (!link.empty() && (link.front() == ' ' || link.front() == '\t')) link.remove_prefix(1);
    while (!link.empty() && (link.back() == ' ' || link.back() == '\t')) link.remove_suffix(1);
    if (link.empty()) return std::nullopt;
    // A scheme of its own: letters, digits, '+', '-', '.' up to a colon.
    std::size_t at = 0;
    while (at < link.size() && (std::isalnum(static_cast<unsigned char>(link[at])) ||
                                link[at] == '+' || link[at] == '-' || link[at] == '.')) {
        ++at;
    }
    const bool hasScheme = at > 0 && at < link.size() && link[at] == ':' &&
                           std::isalpha(static_cast<unsigned char>(link[0]));
    // Schemes other than http(s) skip libcurl and are only escaped, e.g. "magnet:?xt=...".
    if (hasScheme && !IsHttpLink(link)) return EscapeForRequestLine(link);
    CurlUrl url(curl_url());
    if (!url) return std::nullopt;
    const std::string baseText(base);
    const std::string linkText = EscapeForRequestLine(link);
    // The base is set first; setting the link on the same handle then resolves it against that
    // base. The link is escaped beforehand so that spaces and non-ASCII characters do not make
    // libcurl refuse it.
    if (curl_url_set(url.get(), CURLUPART_URL, baseText.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, linkText.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::optional<std::string> resolved = CurlUrlPart(url.get(), CURLUPART_URL);
    if (!resolved) return std::nullopt;
    return EscapeForRequestLine(*resolved);
}

std::int64_t TimeMsOfDate(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // A result of 0 from the RFC 3339 reader means it did not match, so the looser forms are tried
    // next.
    if (const std::int64_t rfc = TimeMsOfRfc3339(text); rfc != 0) return rfc;
    std::size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // At most 4 digits are read, so at == 4 demands a four-digit year.
    if (!ReadNumber(text, at, 4, year) || at != 4 || at >= text.size()) return 0;
    const char separator = text[at];
    if (separator != '-' && separator != '/' && separator != '.') return 0;
    ++at;
    // The second separator must be the same as the first: "2024/05-01" is rejected.
    if (!ReadNumber(text, at, 2, month) || at >= text.size() || text[at] != separator) return 0;
    ++at;
    if (!ReadNumber(text, at, 2, day)) return 0;
    // The time is optional; if present it needs hour:minute, with seconds optional and nothing
    // trailing.
    if (at < text.size()) {
        if (text[at] != ' ' && text[at] != 'T') return 0;
        ++at;
        if (!ReadNumber(text, at, 2, hour) || at >= text.size() || text[at] != ':') return 0;
        ++at;
        if (!ReadNumber(text, at, 2, minute)) return 0;
        if (at < text.size()) {
            if (text[at] != ':') return 0;
            ++at;
            if (!ReadNumber(text, at, 2, second)) return 0;
        }
        if (at != text.size()) return 0;
    }
    // A second of 60 is let through.
    if (year <= 1970 || hour > 23 || minute > 59 || second > 60) return 0;
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    // ok() rejects days a month lacks, such as "2024-02-30".
    if (!date.ok()) return 0;
    const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
    // "2024-05-01" is 19844 days, so the result is 1714521600000.
    return (days * 86400 + hour * 3600 + minute * 60 + second) * 1000;
}

}  // namespace trevolin
