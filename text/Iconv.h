#pragma once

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

// Opens a converter from `charset` to UTF-16LE; empty when iconv does not
// know the name.
[[nodiscard]] IconvHandle OpenDecoderToUtf16(const char* charset);

// Decodes all of `bytes` with an open decoder. Malformed or incomplete input
// never stops the conversion: each offending byte becomes U+FFFD.
[[nodiscard]] std::u16string DecodeToUtf16(iconv_t decoder, std::string_view bytes);

// Opens and runs a decoder in one step; nullopt when the charset is unknown.
[[nodiscard]] std::optional<std::u16string> DecodeToUtf16(std::string_view bytes,
                                                          const char* charset);

}  // namespace trevolin
