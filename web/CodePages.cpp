#include "web/CodePages.h"

#include <cstring>
#include <optional>

#include "text/CodePage.h"
#include "text/Iconv.h"
#include "text/PageDecoder.h"
#include "text/TextOps.h"

namespace trevolin {

Bytes AnsiToWide(const Text& source, bool dropTerminator) {
    if (source.empty()) return {};
    std::u16string units = Cp936ToUtf16(source);
    if (!dropTerminator) units.push_back(u'\0');
    return Bytes(units.data(), units.size() * sizeof(char16_t));
}

Text WideToAnsi(const Bytes& buffer) {
    const std::size_t count = buffer.size() / sizeof(char16_t);
    std::u16string units(count, u'\0');
    if (count > 0) std::memcpy(units.data(), buffer.data(), count * sizeof(char16_t));
    return Utf16ToCp936(units);  // ends before the first zero unit
}

Text DeclaredCharset(const Text& page) { return MetaCharset(TextLeft(page, 1024)); }

void RedecodeDeclaredCharset(Text& result, const Bytes& body) {
    // The declaration is read from the text, as the site's order reads it.
    const std::string charset = PageCharset(result, {}, PageOrder::Site);
    if (charset.empty()) return;
    std::optional<std::string> decoded = DecodeToCp936(body.str(), charset.c_str());
    if (decoded) result = std::move(*decoded);
}

std::u16string PageTextUtf16(const Bytes& body) { return DecodePage(body.str(), {}, PageOrder::Site); }

}  // namespace trevolin
