#include "sources/Source.h"

#include "text/CodePage.h"

namespace trevolin {

DetailPage Source::ResolveShare(const Text&, HttpExchange&, CancelToken*, const ProxyChoice&) {
    // Rows of a source without detail pages carry their share themselves.
    DetailPage none;
    none.errorText = Utf8ToCp936("这个来源没有详情页");
    return none;
}

}  // namespace trevolin
