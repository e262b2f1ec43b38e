#include "app/QtText.h"

#include <algorithm>

#include "text/CodePage.h"

namespace trevolin {

QString ToQString(const Text& text) { return QString::fromStdU16String(Cp936ToUtf16(text)); }

Text ToText(const QString& text) {
    Text converted = Utf16ToCp936(text.toStdU16String());
    // A Text never holds a zero byte.
    converted.erase(std::find(converted.begin(), converted.end(), '\0'), converted.end());
    return converted;
}

}  // namespace trevolin
