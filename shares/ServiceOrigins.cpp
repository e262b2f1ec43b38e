/*
 * Maps a check kind to the API origin its requests go to. A rule's own base overrides that origin,
 * and empty text means the link's own host.
 */
#include "shares/ServiceOrigins.h"

namespace trevolin {

std::string ServiceOriginOf(CheckKind kind) {
    switch (kind) {
        case CheckKind::Quark:
            return kQuarkApiOrigin;
        case CheckKind::Aliyun:
            return kAliyunApiOrigin;
        case CheckKind::Tianyi:
            return kTianyiApiOrigin;
        case CheckKind::Uc:
            return kUcApiOrigin;
        case CheckKind::Pan123:
            return k123ApiOrigin;
        default:
            return {};
    }
}

std::string CheckOriginOf(const CloudRule& rule) {
    // A Quark rule with no base gives kQuarkApiOrigin.
    return rule.base.empty() ? ServiceOriginOf(rule.check) : rule.base;
}

}  // namespace trevolin
