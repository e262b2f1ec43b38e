#pragma once

#include <vector>

#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class CancelToken;

// Columns 1 to 3 of a result row; column 0 is built from the search box when
// the row is shown.
struct ResultRow {
    Text title;
    Text detailLink;  // relative to the site root
    Text memberLink;  // relative to the site root
};

struct ResultPage {
    bool ok = false;  // the site answered with a 2xx status
    Text errorText;   // what went wrong when not ok: an error text or the status
    std::vector<ResultRow> rows;
    Text countText;   // between the count markers; may be empty
};

// The rows of a page: as many as the row pattern matches; a title or member
// link missing for a row leaves that cell empty.
[[nodiscard]] ResultPage ParseResultPage(const Text& pageText);

// Fetches and parses one result page.
[[nodiscard]] ResultPage LoadResultPage(const Text& url, CancelToken* cancel,
                                        const ProxyChoice& proxy = {});

// "370" for the count text "37": the number of results the site claims.
[[nodiscard]] Text ResultCount(const Text& countText);
// "当前找到资源数为：370_个" for the count text "37".
[[nodiscard]] Text CountLabelText(const Text& countText);
// What the count label says when a page could not be loaded.
[[nodiscard]] Text LoadFailureLabelText(const Text& errorText);
// "当前资源页码为：【3】".
[[nodiscard]] Text PageLabelText(int page);
// "相关【C语言】资源".
[[nodiscard]] Text ResultNameText(const Text& keyword);

}  // namespace trevolin
