#pragma once

// The two pages behind a result row: its detail page, which holds the real
// share link, and the sharing member's page, which lists all their shares.

#include <string>
#include <vector>

#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class CancelToken;
class HttpExchange;
struct FetchedPage;

// The block opener, one CR LF, six tabs, then the anchor: group 1 is the link.
[[nodiscard]] const Text& DetailLinkPattern();
// One share per list item; the first five items of a page are not shares.
[[nodiscard]] const Text& ShareItemPattern();

// The share link on a detail page's text (PageTextUtf16), in code page 936
// as it goes on the wire; empty when the page has none.
[[nodiscard]] Text ShareLinkOf(std::u16string detailPage);

// A share as the member page gives it, every character kept; LinkText(link)
// is the link as it goes on the wire.
struct MemberShare {
    std::u16string name;
    std::u16string link;
};

// The shares on a member page's text, in page order, from the sixth item on.
[[nodiscard]] std::vector<MemberShare> SharesOf(std::u16string memberPage);

// Whether a link from a page may be handed to the desktop: only an absolute
// http or https address (scheme in any case) with a host and no blanks or
// control characters in it.
[[nodiscard]] bool IsWebLink(const Text& link);

// A detail page as loaded: its share link, or why it could not be loaded.
struct DetailPage {
    bool ok = false;  // a 2xx answer whose body arrived whole
    // When not ok: the status line ("404 Not Found"), the request routine's
    // numbered error text, or "713 读取数据失败!" for a page cut short.
    Text errorText;
    Text errorDetail;  // for a log: the HTTP layer's own words, the proxy used
    // The link of a 2xx answer, also of one cut short after a whole link (a
    // match needs the closing quote); empty for any other answer.
    Text shareLink;
    // With a share link: its extraction code, from the link or else the
    // page's text (empty when neither gives one); its cloud's id; and the
    // link as it opens, with the code in it where the cloud takes it there.
    Text code{};
    std::string cloud{};
    Text openLink{};
};

// A member page as loaded: its shares, or why it could not be loaded.
struct MemberPage {
    bool ok = false;  // as for DetailPage
    Text errorText;
    Text errorDetail;
    std::vector<MemberShare> shares;  // of a 2xx answer; those that arrived when cut short
};

// Fetch the page at `url` and parse it.
[[nodiscard]] DetailPage LoadDetailPage(const Text& url, CancelToken* cancel,
                                        const ProxyChoice& proxy = {});
[[nodiscard]] DetailPage LoadDetailPage(const Text& url, HttpExchange& exchange,
                                        CancelToken* cancel, const ProxyChoice& proxy);
// A fetched page as a detail page: its load's outcome, and the share link
// `shareLink` with its code (from the link, else `textCode`), cloud and
// link to open; the page's text is not read.
[[nodiscard]] DetailPage DetailPageOf(FetchedPage& page, Text shareLink, Text textCode);
[[nodiscard]] MemberPage LoadMemberPage(const Text& url, CancelToken* cancel,
                                        const ProxyChoice& proxy = {});
[[nodiscard]] MemberPage LoadMemberPage(const Text& url, HttpExchange& exchange,
                                        CancelToken* cancel, const ProxyChoice& proxy);

}  // namespace trevolin
