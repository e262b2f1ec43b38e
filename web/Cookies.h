#pragma once

#include "text/Text.h"

namespace trevolin {

// Folds the cookies in `incoming` into `old`: a known name gets the new value,
// a new name is added, and a pair whose value is empty or "deleted" is
// dropped. Both arguments lose their blanks; `old` becomes "a=1;b=2;" and is
// returned. When `incoming` is empty, `old` only loses its blanks.
Text MergeCookies(Text& old, Text& incoming);

// The part before the first "=", trimmed; all of `pair` when it has none.
[[nodiscard]] Text CookieName(const Text& pair);
// The part after the first "=", untrimmed; empty when there is none.
[[nodiscard]] Text CookieValue(const Text& pair);

}  // namespace trevolin
