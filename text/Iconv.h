#pragma once

// The one place iconv is opened: every conversion from a charset iconv
// knows goes through one loop, to UTF-16 first. "UTF-8" (in any letter case)
// is read by hand instead, to the same result, much faster.

#include <iconv.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trevolin {

struct IconvCloser {
    void operator()(iconv_t handle) const {
        if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
    }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// Opens a converter from `from` to `to`; empty when iconv knows either name not.
[[nodiscard]] IconvHandle OpenIconv(const char* to, const char* from);

// Opens a converter from `charset` to UTF-16LE; empty when iconv does not
// know the name.
[[nodiscard]] IconvHandle OpenDecoderToUtf16(const char* charset);

// Whether iconv can decode `charset`.
[[nodiscard]] bool IconvKnows(const char* charset);

// Decodes all of `bytes` from `charset` into UTF-16; nullopt when iconv does
// not know the charset. Malformed or incomplete input never stops the
// conversion: each offending byte becomes U+FFFD. A byte-order mark at the
// start is dropped; zero characters are kept like any other.
[[nodiscard]] std::optional<std::u16string> DecodeToUtf16(std::string_view bytes,
                                                          const char* charset);

// Decodes `bytes` from `charset` into code page 936; nullopt when iconv does
// not know the charset. Malformed or incomplete input never stops the
// conversion: each offending byte becomes '?', as does each character code
// page 936 cannot hold. A byte-order mark at the start is dropped, and the
// text ends before the first zero character.
[[nodiscard]] std::optional<std::string> DecodeToCp936(std::string_view bytes, const char* charset);

}  // namespace trevolin
