#include "text/Iconv.h"

#include <cerrno>
#include <strings.h>

#include "text/CodePage.h"
#include "text/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trevolin {
namespace {

constexpr std::size_t kBlock = 8192;

// UTF-8 is most pages' charset, and iconv takes the long way to UTF-16 for
// it: it is read here by hand, by the rule iconv reads it by, each byte that
// starts no character becoming U+FFFD as below.
template <typename Deliver>
void DecodeUtf8InBlocks(std::string_view bytes, Deliver&& deliver) {
    char16_t block[kBlock];
    std::size_t used = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        if (used + 2 > kBlock) {
            if (!deliver(block, used)) return;
            used = 0;
        }
#if defined(__SSE2__)
        // Markup is mostly ASCII: sixteen bytes at a time while they are.
        if (used + 16 <= kBlock && i + 16 <= bytes.size()) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(sixteen) == 0) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(block + used), _mm_unpacklo_epi8(sixteen, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(block + used + 8), _mm_unpackhi_epi8(sixteen, zero));
                used += 16;
                i += 16;
                continue;
            }
        }
#endif
        if (p[i] < 0x80) {
            block[used++] = p[i++];
            continue;
        }
        // The three bytes of a Chinese character, where every continuation
        // byte 80-BF is valid after the lead.
        if (p[i] >= 0xE1 && p[i] <= 0xEF && p[i] != 0xED && i + 2 < bytes.size() &&
            (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
            block[used++] = static_cast<char16_t>((p[i] & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F));
            i += 3;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(bytes.substr(i, 4));
        if (length == 0) {
            block[used++] = kInvalidCharStandIn;
            ++i;
            continue;
        }
        char32_t code = p[i] & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) code = code << 6 | (p[i + k] & 0x3F);
        if (code >= 0x10000) {
            block[used++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            block[used++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            block[used++] = static_cast<char16_t>(code);
        }
        i += length;
    }
    if (used > 0) deliver(block, used);
}

template <typename Deliver>
void DecodeWithIconv(iconv_t decoder, std::string_view bytes, Deliver&& deliver) {
    char16_t block[kBlock];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    bool flushing = false;
    for (;;) {
        char* write = reinterpret_cast<char*>(block);
        std::size_t room = sizeof(block);
        const std::size_t result = flushing ? iconv(decoder, nullptr, nullptr, &write, &room)
                                            : iconv(decoder, &in, &inLeft, &write, &room);
        const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
        // iconv writes whole characters, so a block never ends inside a surrogate pair.
        if (!deliver(block, (sizeof(block) - room) / sizeof(char16_t))) return;
        if (error == E2BIG) continue;
        if (!flushing && (error == EILSEQ || error == EINVAL) && inLeft > 0) {
            // A byte that is no character, or a character cut off at the end.
            const char16_t standIn = kInvalidCharStandIn;
            if (!deliver(&standIn, 1)) return;
            ++in;
            --inLeft;
            iconv(decoder, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        if (!flushing && error == 0) {
            flushing = true;  // a stateful charset (ISO-2022-*) may still hold output
            continue;
        }
        return;
    }
}

// Feeds `sink(units, count)` the UTF-16 units of `bytes` read in `charset`,
// a block at a time, until it answers false. Each byte that is no character,
// or that starts a character cut off at the end, becomes U+FFFD; a byte-order
// mark at the start is dropped. False when iconv does not know the charset.
template <typename Sink>
bool DecodeInBlocks(std::string_view bytes, const char* charset, Sink&& sink) {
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
    if (strcasecmp(charset, "UTF-8") == 0) {
        DecodeUtf8InBlocks(bytes, deliver);
        return true;
    }
    const IconvHandle decoder = OpenDecoderToUtf16(charset);
    if (!decoder) return false;
    DecodeWithIconv(decoder.get(), bytes, deliver);
    return true;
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
