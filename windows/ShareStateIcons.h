#pragma once

// The small picture at the start of a row of either list that says what is
// known of its share. Each state has a shape of its own, not only a colour: a check
// mark, a diamond, a cross, a padlock, a question mark, a warning triangle,
// and a ring of dots while the row is being looked into.

#include <QIcon>

#include "session/ShareState.h"

namespace trevolin {

// For a row nothing was asked of yet, an empty icon of the same size: every
// row keeps the icon's place from its first paint, so the text beside it
// never moves when a verdict arrives, nor stands out of line with checks off.
[[nodiscard]] QIcon ShareStateIcon(ShareState state);

}  // namespace trevolin
