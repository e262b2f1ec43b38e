#pragma once

// A print of the rule a share link is checked under: every field of the
// rule its link matches, and the rules that hold for every net disk. A
// verdict kept with one print answers only while its link's rule still has
// that print, so a changed rules file has its links checked again.

#include <string>

#include "shares/Clouds.h"
#include "text/Text.h"

namespace trevolin {

// 16 hex digits, the same in every process with the same rules; never empty.
[[nodiscard]] std::string RuleFingerprint(const Text& link,
                                          const CloudRules& rules = ProcessCloudRules());

}  // namespace trevolin
