#pragma once

// What a check says of a share link, and the words it is said in.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace trevolin {

enum class Verdict { Alive, Reachable, Dead, NeedsCode, Unknown };
inline constexpr Verdict kEveryVerdict[] = {Verdict::Alive, Verdict::Reachable, Verdict::Dead,
                                            Verdict::NeedsCode, Verdict::Unknown};

// "alive", "reachable", "dead", "needs-code", "unknown"
[[nodiscard]] const char* VerdictId(Verdict verdict);
// The verdict of an id VerdictId gives; nothing for any other text.
[[nodiscard]] std::optional<Verdict> VerdictOfId(std::string_view id);
// UTF-8: 有效, 可访问, 已失效, 需提取码, 未能确认
[[nodiscard]] const char* VerdictName(Verdict verdict);

struct ShareVerdict {
    Verdict verdict = Verdict::Unknown;
    std::string why;  // UTF-8, for logs and tooltips
    // Not a verdict: the cloud rests after asking for fewer requests, so the
    // check was not made (or not finished). It may be asked again after this long.
    std::chrono::milliseconds retryAfter{0};
};

}  // namespace trevolin
