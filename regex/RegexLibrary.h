#pragma once

#include "text/Text.h"

namespace trevolin {

// "PCRE2 10.42 2022-12-11": the regex library the program runs with.
[[nodiscard]] Text RegexLibraryVersion();

}  // namespace trevolin
