#pragma once

// --search, --share and --check: the loads the windows make, run without a
// window and printed for a shell, in UTF-8 whatever the page's encoding.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/RowSelection.h"
#include "sources/SiteRules.h"
#include "sources/Source.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

namespace trevolin {

class Store;

enum class OutputFormat { Tsv, Json };

// What a headless run loads and how it prints it.
struct HeadlessJob {
    // Sources: each source of the run and how it answers (--sources).
    enum class Kind { Search, Share, Check, Sources };
    Kind kind = Kind::Search;
    Text siteRoot;  // ends in "/"; empty: the site takes no part
    // Search, Sources: the search servers asked beside the site.
    std::vector<std::shared_ptr<Source>> servers;
    // Search, Sources: the sites described by rules, asked after the servers.
    std::vector<SiteRules> siteRules;
    ProxyChoice proxy;
    Text keyword;  // Search
    int page = 1;  // Search
    // Search: how many pages from `page` on, at most up to the last page;
    // nothing for the one page without --pages.
    std::optional<int> pages;
    // Search: the rows printed; one that needs the shares implies `resolve`.
    RowSelection selection;
    OutputFormat format = OutputFormat::Tsv;  // Search, Share
    Text detailUrl;                           // Share
    // Search: each row's detail page resolved and its share link checked.
    bool resolve = false;
    // Check: the links in UTF-8 as given; "-" stands for the lines of standard input.
    std::vector<std::string> checkLinks;
    // --resolve and --check: where fresh shares and verdicts are found and
    // new ones kept; null for none.
    std::shared_ptr<Store> store{};
};

struct HeadlessResult {
    // 0 printed; 1 the load failed or found nothing, or a link of --check got no verdict
    int exitCode = 0;
    std::string out;  // UTF-8
    std::string err;  // UTF-8, one line
};

// Runs the job on the calling thread, which has a QCoreApplication: the
// share work turns its event loop until everything has answered.
[[nodiscard]] HeadlessResult RunHeadless(const HeadlessJob& job);

}  // namespace trevolin
