#include "search/ResultPage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "regex/RegexMatcher.h"
#include "search/ResultPageFormat.h"
#include "text/CodePage.h"
#include "text/TextOps.h"
#include "web/CancelToken.h"
#include "web/CurlExchange.h"
#include "web/PageFetch.h"

namespace trevolin {

ResultPage ParseResultPage(std::u16string pageText, const CancelToken* cancel) {
    ResultPage page;
    page.ok = true;
    RegexMatcher rowMatcher;
    RegexMatcher memberMatcher;
    RegexMatcher titleMatcher;
    if (cancel != nullptr) {
        // A superseded load stops between matches instead of parsing on.
        for (RegexMatcher* matcher : {&rowMatcher, &memberMatcher, &titleMatcher}) {
            matcher->SetStopCheck([cancel] { return cancel->IsCancelled(); });
        }
    }
    // One text of the page serves all three patterns and the rows.
    RegexMatcher::Subject subject = std::make_shared<const std::u16string>(std::move(pageText));
    static const std::u16string countLeft = Cp936ToUtf16(CountLeftMarker());
    static const std::u16string countRight = Cp936ToUtf16(CountRightMarker());
    page.countText = Utf16ToCp936(TextBetween(*subject, countLeft, countRight));
    rowMatcher.Create(RowPattern(), subject);
    memberMatcher.Create(MemberPattern(), subject);
    titleMatcher.Create(TitlePattern(), subject);
    if (cancel != nullptr && cancel->IsCancelled()) return ResultPage{};
    const int count = rowMatcher.MatchCount();
    page.rows.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        page.rows.push_back(ResultRow{titleMatcher.SubmatchView(i, 1),
                                      rowMatcher.SubmatchView(i, 1),
                                      memberMatcher.SubmatchView(i, 1)});
    }
    page.matchedText = std::move(subject);
    return page;
}

ResultPage LoadResultPage(const Text& url, CancelToken* cancel, const ProxyChoice& proxy) {
    CurlExchange exchange;
    return LoadResultPage(url, exchange, cancel, proxy);
}

ResultPage LoadResultPage(const Text& url, HttpExchange& exchange, CancelToken* cancel,
                          const ProxyChoice& proxy) {
    FetchedPage fetched = FetchPage(url, exchange, cancel, proxy);
    // An error page has no text to match; a page cut short keeps the rows of
    // the part that did arrive.
    ResultPage page = ParseResultPage(std::move(fetched.text), cancel);
    if (!fetched.ok) {
        page.ok = false;
        page.errorText = std::move(fetched.errorText);
        page.errorDetail = std::move(fetched.errorDetail);
    } else if (page.rows.empty() && page.countText.empty()) {
        // Neither the count nor a row: an error page served as 200, a page
        // of some other site, random bytes. Not a page of no results.
        page.ok = false;
        page.errorText = NotAResultPageText();
    }
    return page;
}

Text NotAResultPageText() { return "不像搜索结果页"_cp; }

Text LinkText(std::u16string_view link) { return Utf16ToCp936(link); }

Text ResultCount(const Text& countText) { return RealToText(TextToNumber(countText) * 10); }

int LastPageOfCount(const Text& countText) {
    const double pages = std::ceil(TextToNumber(countText));
    if (!(pages >= 1)) return 0;  // NaN too
    constexpr double kMost = std::numeric_limits<int>::max();
    return pages >= kMost ? std::numeric_limits<int>::max() : static_cast<int>(pages);
}

int RaisedLastPage(int known, const Text& countText) {
    return std::max(known, LastPageOfCount(countText));
}

Text CountLabelText(const Text& countText) {
    static const Text prefix = "当前找到资源数为："_cp;
    static const Text suffix = "_个"_cp;
    return prefix + ResultCount(countText) + suffix;
}

Text LoadFailureLabelText(const Text& errorText) {
    static const Text prefix = "搜索失败："_cp;
    return prefix + errorText;
}

Text PageLabelText(int page) {
    static const Text prefix = "当前资源页码为：【"_cp;
    static const Text suffix = "】"_cp;
    return prefix + IntegerToText(page) + suffix;
}

Text ResultNameText(const Text& keyword) {
    static const Text prefix = "相关【"_cp;
    static const Text suffix = "】资源"_cp;
    return prefix + keyword + suffix;
}

}  // namespace trevolin
