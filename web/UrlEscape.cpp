#include "web/UrlEscape.h"

namespace trevolin {
namespace {

// `text` with each byte for which `escaped` holds written as %XX.
template <class Escaped>
std::string Escape(std::string_view text, Escaped escaped) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (escaped(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string EscapeForRequestLine(std::string_view url) {
    return Escape(url, [](unsigned char c) { return c >= 0x80 || c <= 0x20 || c == 0x7F; });
}

std::string PercentEncode(std::string_view value) {
    return Escape(value, [](unsigned char c) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        return !unreserved;
    });
}

}  // namespace trevolin
