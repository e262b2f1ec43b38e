#pragma once

// A share-search site described as data: where its result pages are and the
// patterns that read them. A file of rules is read and checked whole before
// it is used: a file that cannot be used is one line saying why, never a
// source that fails later.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevolin {

struct SiteRules {
    std::string name;    // UTF-8, shown and printed
    std::string root;    // absolute http(s) URL the search path is resolved against
    std::string search;  // "s?q={keyword}&p={page}"
    int firstPage = 1;   // the number of the site's first result page
    std::string encoding = "utf-8";  // of the keyword in the URL and of pages that declare none
    // PCRE2 patterns, UTF-8. rows: groups title and link, maybe code, time,
    // member. share: link, maybe code. lastPage: pages or count.
    std::string rows;
    bool linkIsShare = false;
    std::string share;     // empty: the first link to a known net disk
    std::string lastPage;  // empty: pages are asked for until one has no row
    int pageSize = 10;     // rows a page, for lastPage's count
    std::string probe;     // the keyword a health test searches for
    std::string file;      // where the rules were read from
};

struct SiteRulesRead {
    std::optional<SiteRules> rules;
    // When no rules: one line, UTF-8, naming the file and the reason:
    // "sample.json：未知的键 “serach”".
    std::string error;
};

// Rules from the text of a file; `file` names it in the error and the rules.
[[nodiscard]] SiteRulesRead ParseSiteRules(std::string_view json, const std::string& file);
[[nodiscard]] SiteRulesRead ReadSiteRulesFile(const std::string& path);

// $XDG_CONFIG_HOME/trevolin/sites, else ~/.config/trevolin/sites; empty when
// neither can be told.
[[nodiscard]] std::string UserSiteRulesDir();

struct SiteRulesDir {
    std::vector<SiteRules> sites;       // in the order of their file names
    std::vector<std::string> problems;  // one line for each file that cannot be used
};
// Every *.json file of `dir`; no directory is no site and no problem.
[[nodiscard]] SiteRulesDir ReadSiteRulesDir(const std::string& dir);

}  // namespace trevolin
