#pragma once

// The two pages behind a result row: its detail page, which holds the real
// share link, and the sharing member's page, which lists all their shares.

#include <vector>

#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class CancelToken;

// The block opener, one CR LF, six tabs, then the anchor: group 1 is the link.
[[nodiscard]] const Text& DetailLinkPattern();
// One share per list item; the first five items of a page are not shares.
[[nodiscard]] const Text& ShareItemPattern();

// The share link on a detail page; empty when the page has none.
[[nodiscard]] Text ShareLinkOf(const Text& detailPage);

struct MemberShare {
    Text name;
    Text link;
};

// The shares on a member page, in page order, from the sixth item on.
[[nodiscard]] std::vector<MemberShare> SharesOf(const Text& memberPage);

// Whether a link from a page may be handed to the desktop: only an absolute
// http or https address (scheme in any case) with a host and no blanks or
// control characters in it.
[[nodiscard]] bool IsWebLink(const Text& link);

// A detail page as loaded: its share link (empty when it has none), or why
// it could not be loaded.
struct DetailPage {
    bool ok = false;  // the site answered with a 2xx status
    Text errorText;   // what went wrong when not ok: an error text or the status
    Text shareLink;
};

// A member page as loaded: its shares, or why it could not be loaded.
struct MemberPage {
    bool ok = false;
    Text errorText;
    std::vector<MemberShare> shares;
};

// Fetch the page at `url` and parse it.
[[nodiscard]] DetailPage LoadDetailPage(const Text& url, CancelToken* cancel,
                                        const ProxyChoice& proxy = {});
[[nodiscard]] MemberPage LoadMemberPage(const Text& url, CancelToken* cancel,
                                        const ProxyChoice& proxy = {});

}  // namespace trevolin
