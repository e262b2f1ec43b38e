#pragma once

#include "text/Text.h"

namespace trevolin {

// "libcurl 7.88.1": the HTTP library the program runs with, not the one it was built against.
[[nodiscard]] Text HttpLibraryVersion();

}  // namespace trevolin
