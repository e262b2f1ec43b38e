#pragma once

// The small picture at the start of a row of either list that says what is
// known of its share. Each state has a shape of its own, not only a colour: a check
// mark, a diamond, a cross, a padlock, a question mark, a warning triangle,
// and a ring of dots while the row is being looked into.

#include <QIcon>

#include "session/ShareState.h"

namespace trevolin {

// The null icon for a row nothing was asked of yet.
[[nodiscard]] QIcon ShareStateIcon(ShareState state);

}  // namespace trevolin
