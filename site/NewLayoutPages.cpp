/*
 * Renders every page of the /v2 layout from the request target alone: RespondNewLayout routes by
 * path to the home, search, detail or poster page, and anything unrecognised becomes a UTF-8 404.
 * Search pages derive their row count, times and posters from a hash of the keyword rather than
 * stored data. Each row's detail link carries the share code from NewLayoutShareCode, and the
 * detail page accepts only codes of that shape before pointing at the first layout's share page
 * under selfRoot.
 */
#include "site/NewLayoutPages.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "text/CodePage.h"
#include "text/TextOps.h"

namespace trevolin::site {
namespace {

constexpr char kContentType[] = "text/html; charset=utf-8";
constexpr char kSiteName[] = "示例资源站（新版）";
constexpr int kRowsPerPage = 10;
// Past the ids of the first layout's rows (under 100) and of the search
// server's (100 to about 130).
constexpr int kFirstRowId = 300;

// The path of a target, without its query.
std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

// UTF-8 bytes as a query value: letters, digits and -._~ kept.
std::string PercentEncoded(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Iterating as unsigned char keeps bytes of 0x80 and above positive, so c >> 4 indexes the hex
    // table within range.
    for (unsigned char c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (kept) {
            out += static_cast<char>(c);
        } else {
            // Each byte outside the kept set becomes a percent sign and two hex digits; a space,
            // 0x20, becomes %20.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string TwoDigits(unsigned value) {
    char text[8];
    // value % 100 keeps two digits and %02u pads one with a zero: 7 gives "07", 123 gives "23".
    std::snprintf(text, sizeof text, "%02u", value % 100u);
    return text;
}

SitePage Utf8Page(int status, std::string body) {
    return SitePage{status, std::move(body), kContentType};
}

// The title goes in as HTML: SearchPage escapes the keyword first, and poster names are limited to
// lowercase letters and digits.
std::string Head(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           title + " - " + kSiteName +
           "</title>\n</head>\n<body>\n<header><a class=\"logo\" href=\"/v2/\">" + kSiteName +
           "</a></header>\n<main>\n";
}

const std::string kFoot = "</main>\n<footer>示例资源站 · 新版页面</footer>\n</body>\n</html>\n";

SitePage NotFound() {
    return Utf8Page(404, Head("页面不存在") + "<p class=\"empty\">页面不存在</p>\n" + kFoot);
}

// Between 41 and 90 rows: the hash modulo 50 adds 0 to 49.
int RowCount(const std::string& keyword) { return 41 + static_cast<int>(Hash(keyword) % 50); }

// Rounds up: 41 rows make (41 + 9) / 10 = 5 pages, 90 rows make 9.
int PageCount(const std::string& keyword) { return (RowCount(keyword) + kRowsPerPage - 1) / kRowsPerPage; }

// Lower-case letters and digits: the posters' names, safe in a path as they are.
const char* const kPosters[] = {"lanshan", "xiaoyu", "moxi", "abai", "chenguang", "yeqing", "shuwu"};

std::string Row(const std::string& keyword, int index) {
    const std::uint32_t h = Hash(keyword);
    const auto id = static_cast<std::uint32_t>(index);
    std::string title = "<b>" + HtmlEscaped(keyword) + "</b> &amp; 资料合集 第" + std::to_string(index + 1) + "份";
    // Rows 1, 5, 9 and every fourth after get a tag written with quote entities.
    if (index % 4 == 1) title += " <span class=\"tag\">&quot;精选&quot;</span>";
    // Day, hour and minute mix the keyword hash with the row index, so rows differ from each
    // other; the day stays within 1 to 28.
    const std::string time = "2024-05-" + TwoDigits(1 + (h + id) % 28u) + " " +
                             TwoDigits((h / 7u + id * 5u) % 24u) + ":" + TwoDigits((h / 3u + id * 13u) % 60u);
    // The relative link resolves under /v2/ from the search page at /v2/search.
    std::string row = "<li class=\"item\">\n<a class=\"title\" href=\"d/" + NewLayoutShareCode(keyword, index) +
                      ".html\">" + title + "</a>\n<span class=\"time\">" + time + "</span>\n";
    // Rows whose index is 2 mod 3 have no poster, so two rows of three link to one.
    if (index % 3 != 2) {
        const std::string poster = kPosters[(h + id) % std::size(kPosters)];
        row += "<a class=\"poster\" href=\"/v2/u/" + poster + "\">" + poster + "</a>\n";
    }
    row += "</li>\n";
    return row;
}

SitePage SearchPage(const std::string& target) {
    const std::string keyword = QueryParameter(target, "q");
    const std::string pageText = QueryParameter(target, "p");
    // Only an absent p means page 1; any other value goes through TextToInteger.
    const int page = pageText.empty() ? 1 : TextToInteger(pageText);
    const int rows = RowCount(keyword);
    const int pages = PageCount(keyword);
    const std::string escaped = HtmlEscaped(keyword);
    std::string body = Head(escaped + " - 搜索") +
                       "<form class=\"search\" action=\"search\"><input name=\"q\" value=\"" + escaped +
                       "\"><button>搜索</button></form>\n<p class=\"summary\">找到 " + std::to_string(rows) +
                       " 条结果，共 " + std::to_string(pages) + " 页</p>\n<ul class=\"results\">\n";
    // A page outside 1 to the last lists nothing; the bound also keeps the
    // row index in range.
    if (page >= 1 && page <= pages) {
        // With 45 rows, page 2 lists indexes 10 to 19 and page 5 lists 40 to 44, because the index
        // also stops at rows.
        for (int index = (page - 1) * kRowsPerPage; index < rows && index < page * kRowsPerPage; ++index) {
            body += Row(keyword, index);
        }
    }
    body += "</ul>\n<nav class=\"pager\">";
    // The keyword is percent-encoded for the query, and the & is written as &amp; since it sits
    // inside an HTML attribute.
    const std::string link = "<a href=\"search?q=" + PercentEncoded(keyword) + "&amp;p=";
    // Previous shows only on pages 2 to the last and next only on pages 1 to one before the last,
    // so an out-of-range page gets neither.
    if (page > 1 && page <= pages) body += link + std::to_string(page - 1) + "\">上一页</a> ";
    if (page >= 1 && page < pages) body += link + std::to_string(page + 1) + "\">下一页</a>";
    body += "</nav>\n" + kFoot;
    return Utf8Page(200, std::move(body));
}

// "<digits>-<digits>", as NewLayoutShareCode makes them.
bool IsShareCode(const std::string& code) {
    const std::size_t dash = code.find('-');
    // The dash needs characters on both sides and may sit at most nine characters in: "12-300"
    // passes; "-300", "12-" and "1234567890-1" fail.
    if (dash == std::string::npos || dash == 0 || dash + 1 == code.size() || dash > 9) return false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        // Every character but the dash must be a digit, so a second dash fails.
        if (i != dash && (code[i] < '0' || code[i] > '9')) return false;
    }
    return true;
}

SitePage DetailPage(const std::string& name, const std::string& selfRoot) {
    const std::string suffix = ".html";
    // The name must be longer than ".html" and end with it; ".html" alone would leave an empty
    // code.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return NotFound();
    }
    const std::string code = name.substr(0, name.size() - suffix.size());
    if (!IsShareCode(code)) return NotFound();
    std::string body = Head("资源详情") + "<article class=\"detail\">\n<h1>资源详情</h1>\n<div class=\"download\">\n"
                       "<a class=\"share\" href=\"" + selfRoot + "s/" + code +
                       "\" rel=\"nofollow noopener\" target=\"_blank\">前往网盘</a>\n";
    // The code line appears only when GivenCode yields one for this share.
    if (const std::optional<std::string> given = GivenCode(code)) {
        body += "<p class=\"code\">提取码：" + *given + "</p>\n";
    }
    body += "</div>\n</article>\n" + kFoot;
    return Utf8Page(200, std::move(body));
}

bool IsPosterName(const std::string& name) {
    // Only 1 to 32 lowercase letters and digits pass, which is why the name goes into the page and
    // its links unescaped.
    if (name.empty() || name.size() > 32) return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// The poster's other shares, straight to their share pages.
SitePage PosterPage(const std::string& name, const std::string& selfRoot) {
    if (!IsPosterName(name)) return NotFound();
    std::string body = Head(name + " 的分享") + "<h1>" + name + " 的分享</h1>\n<ul class=\"shares\">\n";
    // Between 4 and 9 shares, chosen by the hash of the name.
    const int shares = 4 + static_cast<int>(Hash(name) % 6);
    for (int i = 1; i <= shares; ++i) {
        body += "<li><a href=\"" + selfRoot + "s/" + name + "-" + std::to_string(i) + "\">" + name + " 的分享 " +
                std::to_string(i) + "</a></li>\n";
    }
    body += "</ul>\n" + kFoot;
    return Utf8Page(200, std::move(body));
}

SitePage HomePage() {
    return Utf8Page(200, Head("首页") + "<h1>" + kSiteName +
                             "</h1>\n<form class=\"search\" action=\"/v2/search\"><input name=\"q\">"
                             "<button>搜索</button></form>\n" +
                             kFoot);
}

}  // namespace

bool IsNewLayoutTarget(const std::string& target) {
    // Matches "/v2" with or without a query and anything under "/v2/"; "/v2x" does not match.
    return StartsWith(target, "/v2/") || PathOf(target) == "/v2";
}

std::string NewLayoutShareCode(const std::string& keyword, int index) {
    // The first layout's code of the same keyword, so that one keyword's
    // shares look alike on both.
    return ShareCodeOf(Utf8ToCp936(keyword), kFirstRowId + index);
}

SitePage RespondNewLayout(const std::string& target, const std::string& selfRoot) {
    const std::string path = PathOf(target);
    if (path == "/v2" || path == "/v2/" || path == "/v2/index.html") return HomePage();
    if (path == "/v2/search") return SearchPage(target);
    // substr(6) drops "/v2/d/", leaving for example "12-300.html" for DetailPage.
    if (StartsWith(path, "/v2/d/")) return DetailPage(path.substr(6), selfRoot);
    if (StartsWith(path, "/v2/u/")) return PosterPage(path.substr(6), selfRoot);
    return NotFound();
}

}  // namespace trevolin::site
