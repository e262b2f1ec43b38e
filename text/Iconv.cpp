#include "text/Iconv.h"

#include <cerrno>
#include <cstring>

namespace trevolin {

IconvHandle OpenDecoderToUtf16(const char* charset) {
    iconv_t handle = iconv_open("UTF-16LE", charset);
    if (handle == reinterpret_cast<iconv_t>(-1)) return IconvHandle(nullptr);
    return IconvHandle(handle);
}

std::u16string DecodeToUtf16(iconv_t decoder, std::string_view bytes) {
    std::u16string out;
    out.resize(bytes.size() + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t produced = 0;
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (out.size() - produced < 8) out.resize(out.size() * 2 + 16);
        char* outPtr = reinterpret_cast<char*>(out.data() + produced);
        std::size_t outLeft = (out.size() - produced) * sizeof(char16_t);
        const std::size_t outStart = outLeft;
        const std::size_t result = iconv(decoder, &in, &inLeft, &outPtr, &outLeft);
        produced += (outStart - outLeft) / sizeof(char16_t);
        if (result != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2 + 16);
        } else if (errno == EILSEQ || errno == EINVAL) {
            // One stand-in per offending byte, then resynchronise after it.
            if (out.size() - produced < 1) out.resize(out.size() * 2 + 16);
            out[produced++] = u'\uFFFD';
            ++in;
            --inLeft;
            iconv(decoder, nullptr, nullptr, nullptr, nullptr);
        } else {
            break;
        }
    }
    // Flush a stateful decoder (UTF-7, ISO-2022-*).
    for (;;) {
        if (out.size() - produced < 8) out.resize(out.size() * 2 + 16);
        char* outPtr = reinterpret_cast<char*>(out.data() + produced);
        std::size_t outLeft = (out.size() - produced) * sizeof(char16_t);
        const std::size_t outStart = outLeft;
        const std::size_t result = iconv(decoder, nullptr, nullptr, &outPtr, &outLeft);
        produced += (outStart - outLeft) / sizeof(char16_t);
        if (result != static_cast<std::size_t>(-1) || errno != E2BIG) break;
    }
    out.resize(produced);
    return out;
}

std::optional<std::u16string> DecodeToUtf16(std::string_view bytes, const char* charset) {
    IconvHandle decoder = OpenDecoderToUtf16(charset);
    if (!decoder) return std::nullopt;
    return DecodeToUtf16(decoder.get(), bytes);
}

}  // namespace trevolin
