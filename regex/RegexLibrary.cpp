#include "regex/RegexLibrary.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <vector>

namespace trevolin {

Text RegexLibraryVersion() {
    // The 16-bit library reports its version in 16-bit units, all ASCII.
    const int units = pcre2_config(PCRE2_CONFIG_VERSION, nullptr);
    if (units <= 0) return "PCRE2 ?";
    std::vector<PCRE2_UCHAR> version(static_cast<std::size_t>(units));
    pcre2_config(PCRE2_CONFIG_VERSION, version.data());
    Text text = "PCRE2 ";
    for (const PCRE2_UCHAR unit : version) {
        if (unit == 0) break;
        text += static_cast<char>(unit);
    }
    return text;
}

}  // namespace trevolin
