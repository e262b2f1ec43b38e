#pragma once

// Where the checks that ask a service's API send their requests when the
// rule names no base.

#include <string>

#include "shares/Clouds.h"

namespace trevolin {

inline constexpr const char* kQuarkApiOrigin = "https://drive-h.quark.cn";
inline constexpr const char* kAliyunApiOrigin = "https://api.aliyundrive.com";
inline constexpr const char* kTianyiApiOrigin = "https://cloud.189.cn";
inline constexpr const char* kUcApiOrigin = "https://pc-api.uc.cn";
inline constexpr const char* k123ApiOrigin = "https://www.123pan.com";

// The origin the check of `kind` asks; empty when it asks the link's own host.
[[nodiscard]] std::string ServiceOriginOf(CheckKind kind);
// The origin the check under `rule` asks: the rule's base, else the service's
// own; empty when it asks the link's own host.
[[nodiscard]] std::string CheckOriginOf(const CloudRule& rule);

}  // namespace trevolin
