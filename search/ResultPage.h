#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class CancelToken;
class HttpExchange;

// Columns 1 to 3 of a result row, as matched, pointing into the page's
// matched text; column 0 is built from the search box when the row is shown.
// A title only goes to the screen, so it never leaves UTF-16; a link goes
// back on the wire as LinkText.
struct ResultRow {
    std::u16string_view title;
    std::u16string_view detailLink;  // relative to the site root
    std::u16string_view memberLink;  // relative to the site root
};

struct ResultPage {
    bool ok = false;  // the site answered with a 2xx status and the whole page
    Text errorText;   // what went wrong when not ok: an error text or the status
    Text errorDetail;  // for a log: the HTTP layer's own words, the proxy used
    std::vector<ResultRow> rows;  // valid while matchedText lives
    Text countText;   // between the count markers; may be empty
    std::shared_ptr<const std::u16string> matchedText;
};

// A link of a row as it goes on the wire: its code page 936 bytes.
[[nodiscard]] Text LinkText(std::u16string_view link);

// The rows of a page's text (PageTextUtf16): one for each match of the row
// pattern. Rows are paired by match number, the n-th title and the n-th
// member link going to the n-th row, so a row whose title or member block is
// missing takes the next row's, as does every row after it, and the last
// rows are left with that cell empty.
// With a cancel token, a cancelled parse ends early with no rows.
[[nodiscard]] ResultPage ParseResultPage(std::u16string pageText,
                                         const CancelToken* cancel = nullptr);

// Fetches and parses one result page. A page cut short is not ok, yet keeps
// the rows of the part that did arrive. A page with neither the count nor a
// row is not ok either (NotAResultPageText).
[[nodiscard]] ResultPage LoadResultPage(const Text& url, CancelToken* cancel,
                                        const ProxyChoice& proxy = {});
// The same through `exchange`.
[[nodiscard]] ResultPage LoadResultPage(const Text& url, HttpExchange& exchange,
                                        CancelToken* cancel, const ProxyChoice& proxy = {});

// "370" for the count text "37": the number of results the site claims.
[[nodiscard]] Text ResultCount(const Text& countText);
// The last page the site has by its count text: the count label shows the
// number times the ten rows of a page, so the number is the pages' count.
// 0 when the text holds no number.
[[nodiscard]] int LastPageOfCount(const Text& countText);
// The last page of a keyword's pages, known so far as `known` (0 before the
// first page), once a page with `countText` has come: the first page's count
// decides, a later page's count may raise it, and a missing, garbled or
// smaller count never lowers it, whatever order the pages come in.
[[nodiscard]] int RaisedLastPage(int known, const Text& countText);
// Why a page that answered was not taken for a result page.
[[nodiscard]] Text NotAResultPageText();
// "当前找到资源数为：370_个" for the count text "37".
[[nodiscard]] Text CountLabelText(const Text& countText);
// What the count label says when a page could not be loaded.
[[nodiscard]] Text LoadFailureLabelText(const Text& errorText);
// "当前资源页码为：【3】".
[[nodiscard]] Text PageLabelText(int page);
// "相关【C语言】资源".
[[nodiscard]] Text ResultNameText(const Text& keyword);

}  // namespace trevolin
