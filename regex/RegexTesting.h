#pragma once

// For tests only: switches the JIT off (and on again) for every matcher in
// the process, so the interpreter path and its bounds can be exercised on a
// machine where the JIT works.

namespace trevolin::regex_detail {

void SetJitEnabled(bool enabled);
[[nodiscard]] bool JitEnabled();

}  // namespace trevolin::regex_detail
