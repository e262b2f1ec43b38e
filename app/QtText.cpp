#include "app/QtText.h"

#include "text/CodePage.h"

namespace trevolin {

QString ToQString(const Text& text) { return QString::fromStdU16String(Cp936ToUtf16(text)); }

Text ToText(const QString& text) { return Utf16ToCp936(text.toStdU16String()); }

}  // namespace trevolin
