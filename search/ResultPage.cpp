#include "search/ResultPage.h"

#include "regex/RegexMatcher.h"
#include "search/ResultPageFormat.h"
#include "text/CodePage.h"
#include "text/TextOps.h"
#include "web/CancelToken.h"
#include "web/WebAccess.h"

namespace trevolin {

namespace {

// `spent`, when given, is the page's own text, which is let go once its UTF-16
// form and the count are made, so a large page is not held twice while it is
// matched.
ResultPage Parse(const Text& pageText, Text* spent, const CancelToken* cancel) {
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
    // One conversion of the page serves all three patterns.
    RegexMatcher::Subject subject = RegexMatcher::PrepareSubject(pageText);
    page.countText = TextBetween(pageText, CountLeftMarker(), CountRightMarker());
    if (spent != nullptr) Text().swap(*spent);
    rowMatcher.Create(RowPattern(), subject);
    memberMatcher.Create(MemberPattern(), subject);
    titleMatcher.Create(TitlePattern(), subject);
    if (cancel != nullptr && cancel->IsCancelled()) return ResultPage{};
    const int count = rowMatcher.MatchCount();
    page.rows.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        page.rows.push_back(ResultRow{titleMatcher.SubmatchView(i, 1), rowMatcher.SubmatchView(i, 1),
                                      memberMatcher.SubmatchView(i, 1)});
    }
    page.matchedText = std::move(subject);
    return page;
}

}  // namespace

ResultPage ParseResultPage(const Text& pageText, const CancelToken* cancel) {
    return Parse(pageText, nullptr, cancel);
}

ResultPage LoadResultPage(const Text& url, CancelToken* cancel, const ProxyChoice& proxy) {
    WebAccessArgs args{.Proxy = ProxyFor(proxy, url), .Cancel = cancel};
    Text pageText = WebAccess(url, args);
    if (args.StatusCode < 200 || args.StatusCode > 299) {
        ResultPage failed;
        failed.errorText = args.ErrorText;
        return failed;
    }
    // The raw body is not needed for the rows: give its memory back before
    // the page's UTF-16 form is made.
    std::string().swap(args.ResponseBody.str());
    ResultPage page = Parse(pageText, &pageText, cancel);
    if (args.Truncated) {
        // The status line came, but not the whole page: say the read failed.
        page.ok = false;
        page.errorText = WebAccessErrorText(713);
    }
    return page;
}

Text LinkText(std::u16string_view link) { return Utf16ToCp936(link); }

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
