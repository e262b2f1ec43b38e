/*
 * Builds every page of the sample share-search site from the request target alone. Respond
 * dispatches on the path prefix to the result, detail, member and share builders. Each derives its
 * rows, sizes and share states from Hash of the keyword, member or share code, so a page comes out
 * the same on every request. Result rows link to detail pages named by ShareCodeOf. Detail and
 * member pages link to "s/<code>" under selfRoot, where SharePage picks the share's state from the
 * id after the last '-' modulo 5. The edge keyword swaps in a fixed list of rows whose pages carry
 * the odd layouts.
 */
#include "site/SitePages.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "text/CodePage.h"
#include "text/TextOps.h"

namespace trevolin::site {
namespace {

// Rows per result page; ResultPage also divides the row count by it for the page total it prints.
constexpr int kRowsPerPage = 10;
// Upper bound on the zero-based page index that RowsFor accepts.
constexpr int kMaxPage = 1000;

// Returns -1 for any character that is not a hex digit, which makes PercentDecode copy the '%' as
// written.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes are kept as raw chars, so a GBK keyword's percent-encoded bytes come back unchanged. "%41"
// gives 'A', while "%4" at the end or "%zz" stay literal, and '+' turns into a space.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two more characters after '%': in "%41" (size 3), i + 2 is 2, which is below 3, so
        // the escape is read.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of `key` in the query of `target`, raw.
std::string QueryValue(const std::string& target, const std::string& key) {
    // Walks the '&'-separated pairs after the first '?', and the first pair whose name equals
    // `key` wins. For "/search.asp?wd=a&page=2" with key "page" this returns "2". A pair with no
    // '=' but a matching name gives an empty value.
    const std::size_t query = target.find('?');
    if (query == std::string::npos) return {};
    std::size_t at = query + 1;
    // `<=` lets an empty last pair after a trailing '&' be looked at. `at = end + 1` then steps
    // past the size and ends the loop.
    while (at <= target.size()) {
        std::size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == key) {
            return equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        }
        at = end + 1;
    }
    return {};
}

// A 200 page with the default GBK content type of SitePage.
SitePage Page(std::string body) { return SitePage{200, std::move(body)}; }

SitePage NotFound() { return SitePage{404, "<html><body>404</body></html>"_cp}; }

// The title goes in unescaped, so callers pass text already in the page's encoding. The meta tag
// declares gb2312 inside the page itself.
std::string Head(const std::string& title) {
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
           "<title>" +
           title + "</title></head><body>\n";
}

// `detail` and `member` are relative to the result page. `member` always starts with "member/",
// which ResultPage cuts off with substr(7).
struct Row {
    std::string detail;
    std::string member;
    std::string title;
};

// Built once, so the comparison in ResultCount and RowsFor does not convert the literal on each
// call.
const std::string& EdgeKeyword() {
    static const std::string keyword = "边界用例"_cp;
    return keyword;
}

// Six rows whose detail and member pages Respond serves by name. "edge-ok" has no numeric id, so
// its share stays alive. "edge-five" lists no shares, and "edge-empty" gives its first share an
// empty name.
std::vector<Row> EdgeRows() {
    return {
        {"file/edge-ok.html", "member/edge-five.html", "正常的分享链接（会员只有五项）"_cp},
        {"file/edge-fivetabs.html", "member/edge-empty.html", "五个制表符的详情页（有空名称）"_cp},
        {"file/edge-lf.html", "member/7.html", "只有换行的详情页"_cp},
        {"file/edge-file.html", "member/8.html", "file: 链接"_cp},
        {"file/edge-js.html", "member/9.html", "javascript: 链接"_cp},
        {"file/edge-missing.html", "member/edge-missing.html", "不存在的详情页"_cp},
    };
}

// The edge keyword gets exactly its six rows. Any other keyword gets 25 to 84 rows: a hash with
// remainder 13 gives 38 rows, shown as 4 pages.
int ResultCount(const std::string& keyword) {
    if (keyword == EdgeKeyword()) return static_cast<int>(EdgeRows().size());
    return 25 + static_cast<int>(Hash(keyword) % 60);
}

// `page` is zero-based. The edge keyword has rows only on page 0.
std::vector<Row> RowsFor(const std::string& keyword, int page) {
    if (keyword == EdgeKeyword()) return page == 0 ? EdgeRows() : std::vector<Row>{};
    // No keyword has this many pages; the bound keeps page * kRowsPerPage in range.
    if (page < 0 || page > kMaxPage) return {};
    // A row's extension is picked by (hash + id) % 6, so neighbouring rows differ.
    static const char* kinds[] = {"pdf", "zip", "rar", "mp4", "txt", "docx"};
    const std::uint32_t h = Hash(keyword);
    std::vector<Row> rows;
    const int count = ResultCount(keyword);
    // Ids run from page * 10 and stop at the row count or at the page's end. For 38 rows, page 3
    // gives ids 30 to 37, and page 4 gives none.
    for (int id = page * kRowsPerPage; id < count && id < (page + 1) * kRowsPerPage; ++id) {
        if (id < 0) continue;
        // Member numbers fall in 1 to 12 and step by 7 (mod 12) from one row to the next.
        const int member = static_cast<int>((h + static_cast<std::uint32_t>(id) * 7u) % 12u) + 1;
        rows.push_back(
            Row{"file/" + ShareCodeOf(keyword, id) + ".html",
                "member/" + std::to_string(member) + ".html",
                keyword + " " + "资料合集 第"_cp + std::to_string(id + 1) + "份."_cp +
                    kinds[(h + static_cast<std::uint32_t>(id)) % 6]});
    }
    return rows;
}

// The page total is rounded up, so 38 rows show 4 pages. A page past the end prints that header
// with no rows.
std::string ResultPage(const std::string& keyword, int page) {
    const int count = ResultCount(keyword);
    std::string body = Head("搜索结果"_cp) + "<table>\n";
    body += "<tr><td><div class=\"fgx\"></div>共搜索到：<em>"_cp +
            std::to_string((count + kRowsPerPage - 1) / kRowsPerPage) +
            "</em>页资源</td></tr>\n"_cp;
    for (const Row& row : RowsFor(keyword, page)) {
        body += "<tr height=\"25\"><td><a href=\"" + row.detail + "\" target=\"_blank\">" +
                row.title + "</a>&nbsp;&nbsp;<span class=\"user\">分享会员：</span><a href=\""_cp +
                row.member + "\" target=\"_blank\">会员"_cp + row.member.substr(7) +
                "</a></td><td>2024-05-03</td></tr>\n";
    }
    body += "</table></body></html>\n";
    return body;
}

// `afterLink` is text between the link block and the end of the page.
std::string DetailPage(const std::string& link, const std::string& tabs,
                       const std::string& lineBreak, const std::string& afterLink = {}) {
    // `lineBreak` and `tabs` come before the link, and they are what the edge detail pages vary:
    // five tabs instead of six, or a bare LF instead of CRLF. The rest of the page uses CRLF line
    // ends.
    return Head("资源详情"_cp) + "<p>资源详情</p>\r\n<div align=\"center\">"_cp + lineBreak + tabs +
           "<a href=\"" + link + "\" target=\"_blank\">点击进入网盘下载</a>\r\n</div>\r\n"_cp +
           afterLink + "</body></html>\r\n";
}

// What a share of the row with this id does; see SitePages.h.
enum class ShareKind { Alive, Dead, Gone, CodeNotGiven, CodeGiven };

// The row id of share "<h>-<id>" modulo 15 (five kinds of share, three
// wordings of a code), or nothing when the part after the last '-' is not a
// number: the edge rows and hand-typed links, whose shares stay alive.
std::optional<int> IdRemainder(const std::string& shareCode) {
    // Reduces the digits one at a time, so the number never overflows. "12345-37" gives 37 % 15 =
    // 7. "edge-ok", a code with no '-', or one that ends in '-' gives nothing.
    const std::size_t dash = shareCode.rfind('-');
    if (dash == std::string::npos || dash + 1 == shareCode.size()) return std::nullopt;
    int remainder = 0;  // digit by digit, so that an id of any length is fine
    for (std::size_t i = dash + 1; i < shareCode.size(); ++i) {
        const char c = shareCode[i];
        if (c < '0' || c > '9') return std::nullopt;
        remainder = (remainder * 10 + (c - '0')) % 15;
    }
    return remainder;
}

// Because 15 is a multiple of 5, remainder % 5 equals id % 5. Id 37 gives 7 % 5 = 2, which is
// Gone.
std::optional<ShareKind> KindOf(const std::string& shareCode) {
    const std::optional<int> remainder = IdRemainder(shareCode);
    if (!remainder) return std::nullopt;
    return static_cast<ShareKind>(*remainder % 5);
}

// Four lower-case letters and digits, as net disks hand out.
std::string ExtractionCode(const std::string& shareCode) {
    // 32 symbols, with l, o, 0 and 1 left out, so each character uses 5 bits of the hash.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
    // The hash depends only on the share code, so the code printed on the detail page, GivenCode
    // and the check in SharePage all agree.
    std::uint32_t h = Hash("pwd:" + shareCode);
    std::string code;
    for (int i = 0; i < 4; ++i, h /= 32) code += alphabet[h % 32];
    return code;
}

// The line of a detail page that gives the code, worded three ways as posters
// do: label and full-width colon, another label with a plain colon, and the
// code alone on the next line.
std::string CodeLine(const std::string& shareCode) {
    const std::string code = ExtractionCode(shareCode);
    // Only CodeGiven shares reach here, with remainders 4, 9 or 14, so integer division by 5 gives
    // wording 0, 1 or 2. Ids 19, 24 and 29 get one wording each.
    switch (IdRemainder(shareCode).value_or(0) / 5) {
        case 0:
            return "<p>提取码："_cp + code + "</p>\r\n";
        case 1:
            return "<p>访问码: "_cp + code + "</p>\r\n";
        default:
            return "<p>提取码：\r\n"_cp + code + "</p>\r\n";
    }
}

std::string AliveSharePage(const std::string& shareCode) {
    // The share code comes from the request target, so it is escaped before it goes into the page.
    std::string body = Head("网盘分享"_cp) + "<h1>示例网盘分享页：</h1><p>"_cp +
                       HtmlEscaped(shareCode) + "</p>\n<ul class=\"files\">\n";
    const char* files[] = {"资料合集.zip", "说明.txt", "目录.pdf"};
    const std::uint32_t h = Hash(shareCode);
    for (int i = 0; i < 3; ++i) {
        // `%` and `*` bind left to right, so each size is 50 plus (a hash byte mod 200) times 37
        // KB. That puts sizes between 50 and 7413 KB.
        const std::uint32_t kb = 50u + (h >> (i * 8)) % 200u * 37u;
        body += "<li>" + Utf8ToCp936(files[i]) + " <span class=\"size\">" + std::to_string(kb) +
                " KB</span></li>\n";
    }
    body += "</ul></body></html>\n";
    return body;
}

// `notice` goes in raw. The optional GET form sends `pwd` back to the same share address, which
// SharePage then reads.
std::string ShareNotice(const std::string& notice, bool codeForm) {
    std::string body = Head("网盘分享"_cp) + "<h1>" + notice + "</h1>\n";
    if (codeForm) {
        body +=
            "<form method=\"get\"><input name=\"pwd\" maxlength=\"4\"> "
            "<input type=\"submit\" value=\"提取文件\"></form>\n"_cp;
    }
    body += "</body></html>\n";
    return body;
}

SitePage SharePage(const std::string& target) {
    // Drops "/s/" and any query. With no '?', npos - 3 is huge and substr takes the rest of the
    // target.
    const std::string shareCode = target.substr(3, target.find('?') - 3);
    const std::optional<ShareKind> kind = KindOf(shareCode);
    // Alive covers both id % 5 == 0 and codes without a numeric id, such as the edge shares.
    if (!kind || *kind == ShareKind::Alive) return Page(AliveSharePage(shareCode));
    if (*kind == ShareKind::Dead) {
        return Page(ShareNotice("啊哦，你来晚了，分享的文件已经被取消了。"_cp, false));
    }
    if (*kind == ShareKind::Gone) return NotFound();
    // An empty pwd is no code at all, as a form sent blank.
    const std::string pwd = PercentDecode(QueryValue(target, "pwd"));
    if (pwd.empty()) return Page(ShareNotice("请输入提取码"_cp, true));
    // Only CodeGiven shares ever open. A CodeNotGiven share answers any non-empty pwd with the
    // wrong-code notice.
    if (*kind == ShareKind::CodeGiven && pwd == ExtractionCode(shareCode)) {
        return Page(AliveSharePage(shareCode));
    }
    return Page(ShareNotice("提取码错误"_cp, true));
}

// The shares lead to the site's own share pages, so that checking them never
// leaves the machine.
std::string MemberPage(const std::string& member, int shares, bool emptyName,
                       const std::string& selfRoot) {
    // Five navigation links come first. Then come the shares "s/<member>-<i>" for i from 1, whose
    // ids give them states through KindOf like row shares: share "7-3" has 3 % 5 = CodeNotGiven.
    std::string body = Head("会员网盘"_cp) + "<ul class=\"nav\">\n";
    const char* nav[] = {"首页", "热门", "最新", "会员", "帮助"};
    for (int i = 0; i < 5; ++i) {
        body += "<li><a href=\"/nav" + std::to_string(i) + ".html\" title=\"" +
                Utf8ToCp936(nav[i]) + "\">" + Utf8ToCp936(nav[i]) + "</a></li>\n";
    }
    body += "</ul>\n<ul class=\"shares\">\n";
    for (int i = 1; i <= shares; ++i) {
        // With `emptyName`, only the first share gets an empty title and link text.
        const std::string name =
            emptyName && i == 1 ? std::string()
                                : "会员"_cp + member + "的分享"_cp + std::to_string(i) + ".zip";
        body += "<li><a href=\"" + selfRoot + "s/" + member + "-" + std::to_string(i) +
                "\" title=\"" + name + "\">" + name + "</a></li>\n";
    }
    body += "</ul></body></html>\n";
    return body;
}

}  // namespace

std::uint32_t Hash(const std::string& text) {
    // Unsigned arithmetic wraps modulo 2^32, which the 32-bit FNV-1a steps rely on.
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    // rfind starting at position 0 can only match at the start, so this tests a prefix without
    // searching the whole text.
    return text.rfind(prefix, 0) == 0;
}

std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string ShareCodeOf(const std::string& keyword, int id) {
    // Every row of one keyword shares the prefix hash % 100000. Keyword rows end in their row id,
    // as in "12345-7".
    return std::to_string(Hash(keyword) % 100000) + "-" + std::to_string(id);
}

std::optional<std::string> GivenCode(const std::string& shareCode) {
    // Nothing for every kind but CodeGiven and for codes with no numeric id.
    if (KindOf(shareCode) != ShareKind::CodeGiven) return std::nullopt;
    return ExtractionCode(shareCode);
}

std::string QueryParameter(const std::string& target, const std::string& key) {
    return PercentDecode(QueryValue(target, key));
}

std::string KeywordOf(const std::string& target) { return QueryParameter(target, "wd"); }

// The prefixes are tested in turn, and the first match wins. Anything unmatched, other than "/",
// is a 404.
SitePage Respond(const std::string& target, const std::string& selfRoot) {
    if (StartsWith(target, "/search.asp?")) {
        // The `page` query value is used as the zero-based page index that RowsFor expects.
        const int page = TextToInteger(QueryValue(target, "page"));
        return Page(ResultPage(KeywordOf(target), page));
    }
    if (StartsWith(target, "/file/")) {
        const std::string name = target.substr(6);
        const std::string crlf = "\r\n";
        // Six tabs and CRLF are the normal detail layout. The edge pages change one of them each.
        const std::string six(6, '\t');
        if (name == "edge-fivetabs.html")
            return Page(DetailPage(selfRoot + "s/fivetabs", std::string(5, '\t'), crlf));
        if (name == "edge-lf.html") return Page(DetailPage(selfRoot + "s/lf", six, "\n"));
        if (name == "edge-file.html") return Page(DetailPage("file:///etc/passwd", six, crlf));
        if (name == "edge-js.html") return Page(DetailPage("javascript:alert(1)", six, crlf));
        if (name == "edge-missing.html") return NotFound();
        // The share code is the file name up to its first '.', so "12345-4.html" links to
        // "s/12345-4".
        const std::string code = name.substr(0, name.find('.'));
        // Only shares that open with a code print it after the link block.
        const std::string afterLink =
            KindOf(code) == ShareKind::CodeGiven ? CodeLine(code) : std::string();
        return Page(DetailPage(selfRoot + "s/" + code, six, crlf, afterLink));
    }
    if (StartsWith(target, "/member/")) {
        // The member name runs from after "/member/" to the first '.' in the target.
        const std::string member = target.substr(8, target.find('.') - 8);
        if (member == "edge-five") return Page(MemberPage(member, 0, false, selfRoot));
        if (member == "edge-empty") return Page(MemberPage(member, 3, true, selfRoot));
        if (member == "edge-missing") return NotFound();
        // Ordinary members list between 6 and 14 shares.
        const int shares = 6 + static_cast<int>(Hash(member) % 9);
        return Page(MemberPage(member, shares, false, selfRoot));
    }
    if (StartsWith(target, "/s/")) return SharePage(target);
    if (target == "/") {
        return Page(Head("Trevolin") + "<h1>示例资源搜索站</h1></body></html>\n"_cp);
    }
    return NotFound();
}

}  // namespace trevolin::site
