#include "search/ResultPage.h"

#include "regex/RegexMatcher.h"
#include "search/ResultPageFormat.h"
#include "text/CodePage.h"
#include "text/TextOps.h"
#include "web/WebAccess.h"

namespace trevolin {

ResultPage ParseResultPage(const Text& pageText) {
    ResultPage page;
    page.ok = true;
    RegexMatcher rowMatcher;
    RegexMatcher memberMatcher;
    RegexMatcher titleMatcher;
    // One conversion of the page serves all three patterns.
    const RegexMatcher::Subject subject = RegexMatcher::PrepareSubject(pageText);
    rowMatcher.Create(RowPattern(), subject);
    memberMatcher.Create(MemberPattern(), subject);
    titleMatcher.Create(TitlePattern(), subject);
    const int count = rowMatcher.MatchCount();
    page.rows.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        page.rows.push_back(ResultRow{titleMatcher.SubmatchText(i, 1), rowMatcher.SubmatchText(i, 1),
                                      memberMatcher.SubmatchText(i, 1)});
    }
    page.countText = TextBetween(pageText, CountLeftMarker(), CountRightMarker());
    return page;
}

ResultPage LoadResultPage(const Text& url, CancelToken* cancel, const ProxyChoice& proxy) {
    WebAccessArgs args{.Proxy = ProxyFor(proxy, url), .Cancel = cancel};
    const Text pageText = WebAccess(url, args);
    if (args.StatusCode < 200 || args.StatusCode > 299) {
        ResultPage failed;
        failed.errorText = args.ErrorText;
        return failed;
    }
    return ParseResultPage(pageText);
}

Text ResultCount(const Text& countText) { return RealToText(TextToNumber(countText) * 10); }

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
