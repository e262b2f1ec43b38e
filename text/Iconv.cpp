#include "text/Iconv.h"

#include <cerrno>

#include "text/CodePage.h"

namespace trevolin {
namespace {

// Feeds `sink(units, count)` the UTF-16 units of `bytes` read in `charset`,
// a block at a time, until it answers false. Each byte that is no character,
// or that starts a character cut off at the end, becomes U+FFFD; a byte-order
// mark at the start is dropped. False when iconv does not know the charset.
template <typename Sink>
bool DecodeInBlocks(std::string_view bytes, const char* charset, Sink&& sink) {
    const IconvHandle decoder = OpenDecoderToUtf16(charset);
    if (!decoder) return false;
    bool atStart = true;
    auto deliver = [&sink, &atStart](const char16_t* units, std::size_t count) {
        if (atStart && count > 0) {
            atStart = false;
            if (units[0] == u'\uFEFF') {  // a byte-order mark is no character of the page
                ++units;
                --count;
            }
        }
        return count == 0 || sink(units, count);
    };
    constexpr std::size_t kBlock = 8192;
    char16_t block[kBlock];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    bool flushing = false;
    for (;;) {
        char* write = reinterpret_cast<char*>(block);
        std::size_t room = sizeof(block);
        const std::size_t result = flushing ? iconv(decoder.get(), nullptr, nullptr, &write, &room)
                                            : iconv(decoder.get(), &in, &inLeft, &write, &room);
        const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
        // iconv writes whole characters, so a block never ends inside a surrogate pair.
        if (!deliver(block, (sizeof(block) - room) / sizeof(char16_t))) return true;
        if (error == E2BIG) continue;
        if (!flushing && (error == EILSEQ || error == EINVAL) && inLeft > 0) {
            const char16_t standIn = kInvalidCharStandIn;
            if (!deliver(&standIn, 1)) return true;
            ++in;
            --inLeft;
            iconv(decoder.get(), nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        if (!flushing && error == 0) {
            flushing = true;  // a stateful charset (ISO-2022-*) may still hold output
            continue;
        }
        return true;
    }
}

}  // namespace

IconvHandle OpenIconv(const char* to, const char* from) {
    iconv_t handle = iconv_open(to, from);
    if (handle == reinterpret_cast<iconv_t>(-1)) return IconvHandle(nullptr);
    return IconvHandle(handle);
}

IconvHandle OpenDecoderToUtf16(const char* charset) { return OpenIconv("UTF-16LE", charset); }

bool IconvKnows(const char* charset) { return OpenDecoderToUtf16(charset) != nullptr; }

std::optional<std::u16string> DecodeToUtf16(std::string_view bytes, const char* charset) {
    // Into room that is only reserved, so just the units written take
    // memory; a unit a byte is enough for all but a few charsets, and the
    // rest grow the result as needed.
    std::u16string out;
    out.reserve(bytes.size());
    const bool known = DecodeInBlocks(bytes, charset, [&out](const char16_t* units, std::size_t count) {
        out.append(units, count);
        return true;
    });
    if (!known) return std::nullopt;
    return out;
}

std::optional<std::string> DecodeToCp936(std::string_view bytes, const char* charset) {
    // UTF-8, the usual case, never grows on the way to code page 936.
    std::string out;
    out.reserve(bytes.size());
    const bool known = DecodeInBlocks(bytes, charset, [&out](const char16_t* units, std::size_t count) {
        // A text ends before its first zero character.
        const std::u16string_view block(units, count);
        const std::size_t zero = block.find(u'\0');
        out += Utf16ToCp936(block.substr(0, zero));
        return zero == std::u16string_view::npos;
    });
    if (!known) return std::nullopt;
    return out;
}

}  // namespace trevolin
