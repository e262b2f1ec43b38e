#pragma once

// The sample site's second, newer layout, served under /v2/ of the same port:
// a site built the way share-search sites are built today, which the client
// reads through a rules file (dist/sites/sample-site-v2.json) rather than code.
//
// UTF-8 pages. `/v2/search?q=KEYWORD&p=N` (the keyword percent-encoded UTF-8,
// pages counted from 1; no `p` is page 1) lists ten rows a page for any
// keyword under a line "共 N 页", each row an `<li class="item">` with a
// relative link to its detail page `d/CODE-ID.html`, a title with inline tags
// and entities ("<b>C语言</b> &amp; 资料合集 第1份"), a time
// ("2024-05-01 12:30") and, on two rows of three, its poster `/v2/u/NAME`.
// A detail page links to the share page `/s/CODE-ID` of the first layout (its
// states as SitePages.h tells) and gives the code where the share opens with
// one ("提取码：ab12"). Row ids start at 300, past every row of the first
// layout and of the sample search server, so that this layout's shares are
// its own.

#include <string>

#include "site/SitePages.h"

namespace trevolin::site {

// "/v2" and everything under "/v2/".
bool IsNewLayoutTarget(const std::string& target);

// Every page of the layout as a pure function of the request target; an
// unknown target is a UTF-8 404 page. `selfRoot` as for Respond.
SitePage RespondNewLayout(const std::string& target, const std::string& selfRoot);

// The share code "<h>-<id>" of row `index` (from 0) of the UTF-8 `keyword`.
std::string NewLayoutShareCode(const std::string& keyword, int index);

}  // namespace trevolin::site
