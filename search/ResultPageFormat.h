#pragma once

// How the share-search site lays out a result page: three row patterns, paired
// by match number, and the markers around the result count.

#include "text/Text.h"

namespace trevolin {

// Group 1: the link of the result's detail page. One row per match.
[[nodiscard]] const Text& RowPattern();
// Group 1: the link of the sharing member's page (group 2, the name, is unused).
[[nodiscard]] const Text& MemberPattern();
// Group 1: the result's title.
[[nodiscard]] const Text& TitlePattern();
[[nodiscard]] const Text& CountLeftMarker();
[[nodiscard]] const Text& CountRightMarker();

}  // namespace trevolin
