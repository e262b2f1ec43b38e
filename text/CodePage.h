#pragma once

// Code page 936 <-> UTF-16, UTF-8 -> code page 936, and UTF-16 -> UTF-8. The mapping comes from
// the C library's iconv ("CP936"), read once into lookup tables.

#include <string>
#include <string_view>

#include "text/Text.h"

namespace trevolin {

// The character that stands in for bytes that are not valid code page 936.
inline constexpr char16_t kInvalidCharStandIn = u'\uFFFD';
// The byte that stands in for characters code page 936 cannot hold.
inline constexpr char kUnmappableStandIn = '?';

// Every byte sequence converts: invalid bytes become kInvalidCharStandIn.
[[nodiscard]] std::u16string Cp936ToUtf16(std::string_view text);
// Every character converts: one CP936 cannot hold (a lone surrogate, a
// character outside code page 936) becomes kUnmappableStandIn. The text ends
// before the first zero unit, as a Text never holds a zero byte.
[[nodiscard]] Text Utf16ToCp936(std::u16string_view units);
// For the program's own literals (source files are UTF-8).
[[nodiscard]] Text Utf8ToCp936(std::string_view utf8);
[[nodiscard]] std::string Cp936ToUtf8(std::string_view text);
// UTF-8 of every character; a lone surrogate becomes U+FFFD.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view units);

inline Text operator""_cp(const char* utf8, std::size_t size) {
    return Utf8ToCp936(std::string_view(utf8, size));
}

}  // namespace trevolin
