#pragma once

// The sample share-search site's pages: result pages for any keyword (both URL
// prefix forms, ten rows a page), a detail page per result and a page per
// member, in GBK and in exactly the layout the client reads. The keyword
// "边界用例" lists rows whose pages exercise the awkward cases.
//
// A row's share "/s/<h>-<id>" shows one state of a share link, by id % 5:
// 0 alive ("示例网盘分享页" and a file list); 1 cancelled (a 200 page saying
// "分享的文件已经被取消"); 2 gone (404); 3 asks for a code the detail page does
// not give ("请输入提取码" without `pwd`, "提取码错误" with one); 4 asks for the
// code the detail page gives after its link block ("提取码：ab12", "访问码: ab12"
// or the code on the line after "提取码："), alive with `?pwd=` that code.
// A share whose id is not a number is alive.

#include <cstdint>
#include <optional>
#include <string>

namespace trevolin::site {

struct SitePage {
    int status = 200;  // 200, or 404 for a page that does not exist
    std::string body;  // GBK HTML (UTF-8 in the new layout), byte for byte as served
    std::string contentType = "text/html; charset=gbk";
};

// Every page as a pure function of the request target. `selfRoot` is the
// site's own root ("http://127.0.0.1:8930/"), used for the share links so that
// they lead somewhere real.
SitePage Respond(const std::string& target, const std::string& selfRoot);

// The share code "<h>-<id>" that row `id` of the GBK `keyword` links to; ids
// past the keyword's rows name shares no result page lists.
std::string ShareCodeOf(const std::string& keyword, int id);

// The extraction code a detail page gives for the share with this code, when
// it gives one (only shares that open with it do).
std::optional<std::string> GivenCode(const std::string& shareCode);

// The value of `key` in the query of `target`, percent-decoded and with '+'
// for a space, as forms send it; empty when it is not there.
std::string QueryParameter(const std::string& target, const std::string& key);

// A hash of the text that stays the same from run to run (FNV-1a): what
// makes a keyword's pages the same each time they are asked for.
std::uint32_t Hash(const std::string& text);
bool StartsWith(const std::string& text, const std::string& prefix);

// The text with < > & " as entities, fit for an element or an attribute.
std::string HtmlEscaped(const std::string& text);

// The keyword of a search target, percent-decoded to its GBK bytes.
std::string KeywordOf(const std::string& target);

}  // namespace trevolin::site
