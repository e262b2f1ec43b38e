#pragma once

// A share-search site described by rules (SiteRules) as a source: its result
// pages are fetched and read by the rules' patterns, off the window thread,
// with PCRE2's limits, so a pattern that backtracks without end fails this
// source and nothing else. Nothing of the rules runs: they are data.

#include <memory>
#include <optional>
#include <string>

#include "sources/SiteRules.h"
#include "sources/Source.h"

namespace trevolin {

// A page larger than this is read up to it.
inline constexpr std::size_t kMostDescribedPageBytes = 8u << 20;

class DescribedSite final : public Source {
  public:
    explicit DescribedSite(SiteRules rules);

    [[nodiscard]] const SiteRules& Rules() const { return rules_; }
    // The rules' name.
    [[nodiscard]] const std::string& Name() const override { return rules_.name; }
    // Pages always; detail pages unless the rows' links are the shares.
    [[nodiscard]] SourceAbilities Abilities() const override;
    // Result page `query.page` (1 is the site's firstPage). Rows keep their
    // keys (`item`: the detail link, or the share link) and absolute links;
    // `origin` is the member link. A first page that loads but whose rows
    // pattern matches nothing is not ok: "rows 没有匹配（规则可能已失效）".
    [[nodiscard]] SourceAnswer Search(const SourceQuery& query, HttpExchange& exchange,
                                      CancelToken* cancel) override;
    // Searches the rules' probe keyword and says which rule works and which
    // does not: "正常：10 行，标题 10、链接 10、时间 10，末页 37", "rows 没有匹配",
    // "第 3 行没有 link", "详情页没有找到分享链接", "lastPage 没有匹配".
    [[nodiscard]] SourceHealth Health(const ProxyChoice& proxy, HttpExchange& exchange,
                                      CancelToken* cancel) override;
    // The share on a detail page: by the share pattern, else the first link
    // to a net disk the cloud rules know, with the code by its markers.
    [[nodiscard]] DetailPage ResolveShare(const Text& url, HttpExchange& exchange,
                                          CancelToken* cancel, const ProxyChoice& proxy) override;

    // The address of result page `page` (1-based) for `keyword` (UTF-8);
    // nothing when the rules' encoding cannot hold the keyword.
    [[nodiscard]] std::optional<std::string> SearchUrl(const std::string& keyword, int page) const;

    // The rules' patterns, compiled once; only read after construction.
    struct Patterns;

  private:
    SiteRules rules_;
    std::shared_ptr<Patterns> patterns_;
};

}  // namespace trevolin
