/*
 * Serves the built-in site through the Source interface. Search converts the keyword to code page
 * 936, builds the first result page's URL with Paging, loads and parses it through LoadResultPage,
 * and converts each row to a SourceRow. ResolveShare hands the detail page to LoadDetailPage.
 * Health fetches the probe keyword's page and judges it by whether the parsed page carries a
 * result count. The object's only state is the constant siteRoot_.
 */
#include "sources/SiteSource.h"

#include "search/Paging.h"
#include "search/ResultPage.h"
#include "text/CodePage.h"
#include "web/PageFetch.h"

namespace trevolin {

SiteSource::SiteSource(Text siteRoot) : siteRoot_(std::move(siteRoot)) {}

SourceAnswer SiteSource::Search(const SourceQuery& query, HttpExchange& exchange,
                                CancelToken* cancel) {
    SourceAnswer answer;
    // The site takes the keyword's code page 936 bytes; one it cannot hold is not sent as "?".
    const Text keyword = Utf8ToCp936(query.keyword);
    // The round trip tells unencodable text apart: a character without a code page 936 form does
    // not come back equal, so the query is refused before any request.
    if (Cp936ToUtf8(keyword) != query.keyword) {
        answer.error = "搜索内容中有网站无法接收的字符";
        return answer;
    }
    const Text url = Paging(siteRoot_).Search(keyword).url;
    const ResultPage page = LoadResultPage(url, exchange, cancel, query.proxy);
    // Rows are copied even when the page is not ok, so a page cut short still gives the rows that
    // arrived.
    answer.ok = page.ok;
    if (!page.ok) answer.error = Cp936ToUtf8(page.errorText);
    answer.rows.reserve(page.rows.size());
    for (const ResultRow& found : page.rows) {
        SourceRow row;
        row.title = Utf16ToUtf8(found.title);
        row.detailLink = LinkText(found.detailLink);
        // The detail link serves as the row's key, as Source.h asks of a site row.
        row.item = row.detailLink;
        row.memberLink = LinkText(found.memberLink);
        answer.rows.push_back(std::move(row));
    }
    return answer;
}

DetailPage SiteSource::ResolveShare(const Text& url, HttpExchange& exchange, CancelToken* cancel,
                                    const ProxyChoice& proxy) {
    return LoadDetailPage(url, exchange, cancel, proxy);
}

SourceHealth SiteSource::Health(const ProxyChoice& proxy, HttpExchange& exchange,
                                CancelToken* cancel) {
    SourceHealth health;
    const Text url = Paging(siteRoot_).Search(Utf8ToCp936(kProbeKeyword)).url;
    const FetchedPage fetched = FetchPage(url, exchange, cancel, proxy);
    if (!fetched.ok) {
        health.detail = "连接失败：" + Cp936ToUtf8(fetched.errorText);
        if (!fetched.errorDetail.empty()) {
            health.detail += "（" + Cp936ToUtf8(fetched.errorDetail) + "）";
        }
        return health;
    }
    const ResultPage page = ParseResultPage(fetched.text, cancel);
    const std::string rows = std::to_string(page.rows.size());
    // Without a count text the state stays Failed, its default; rows alone do not make the site
    // healthy.
    if (page.countText.empty()) {
        // A plain page, or a server that answers 200 to every address.
        health.detail = "不像搜索结果页：" + Cp936ToUtf8(fetched.statusLine);
        if (!page.rows.empty()) health.detail += "，有 " + rows + " 条资源却没有结果总数";
        return health;
    }
    health.state = SourceHealth::State::Ok;
    health.detail = "连接成功：找到 " + rows + " 条资源";
    return health;
}

}  // namespace trevolin
