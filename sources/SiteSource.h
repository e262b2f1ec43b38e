#pragma once

// The built-in share-search site as a source: the first result page of a
// keyword, whose rows lead to detail and member pages. Its further pages
// are the site's own paging (search/Paging.h), outside this interface.

#include <string>

#include "sources/Source.h"
#include "text/Text.h"

namespace trevolin {

class SiteSource final : public Source {
  public:
    // The keyword 测试连接 searches the site for.
    static constexpr char kProbeKeyword[] = "C语言";

    explicit SiteSource(Text siteRoot);

    [[nodiscard]] const std::string& Name() const override { return name_; }
    [[nodiscard]] SourceAbilities Abilities() const override { return {true, true, true}; }
    // The first result page of the keyword. A page cut short is not ok and
    // keeps the rows that arrived; the query's clouds and wait do not apply.
    [[nodiscard]] SourceAnswer Search(const SourceQuery& query, HttpExchange& exchange,
                                      CancelToken* cancel) override;
    // Ok only when the probe keyword's result page has the site's count.
    [[nodiscard]] SourceHealth Health(const ProxyChoice& proxy, HttpExchange& exchange,
                                      CancelToken* cancel) override;
    // The site's detail page: the link in its block, the code by its markers.
    [[nodiscard]] DetailPage ResolveShare(const Text& url, HttpExchange& exchange,
                                          CancelToken* cancel, const ProxyChoice& proxy) override;

  private:
    const Text siteRoot_;
    const std::string name_ = "site";
};

}  // namespace trevolin
