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

// Fetches `siteRoot` + the relative link and parses it.
[[nodiscard]] Text LoadShareLink(const Text& siteRoot, const Text& detailLink, CancelToken* cancel,
                                 const ProxyChoice& proxy = {});
[[nodiscard]] std::vector<MemberShare> LoadMemberShares(const Text& siteRoot,
                                                        const Text& memberLink,
                                                        CancelToken* cancel,
                                                        const ProxyChoice& proxy = {});

}  // namespace trevolin
