#pragma once

// The one crossing between the client's code page 936 texts and Qt strings.

#include <QString>

#include "text/Text.h"

namespace trevolin {

[[nodiscard]] QString ToQString(const Text& text);
[[nodiscard]] Text ToText(const QString& text);

}  // namespace trevolin
