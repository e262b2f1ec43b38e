#include "text/CodePage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/Iconv.h"

namespace trevolin {
namespace {

bool IsLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// One character's bytes as a single UTF-16 unit; 0 when iconv cannot convert
// them or they take more than one unit (code page 936 has no such character),
// so every converted text is valid UTF-16.
char16_t DecodeOne(iconv_t decoder, const char* bytes, std::size_t size) {
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    std::size_t inLeft = size;
    char16_t unit[4] = {};
    char* out = reinterpret_cast<char*>(unit);
    std::size_t outLeft = sizeof(unit);
    if (iconv(decoder, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    if (sizeof(unit) - outLeft != sizeof(char16_t)) return 0;
    return unit[0] >= 0xD800 && unit[0] <= 0xDFFF ? 0 : unit[0];
}

// Both directions of code page 936, read once from iconv. A zero entry means
// "no mapping" (zero itself maps only to zero, which is handled apart).
struct Cp936Tables {
    std::array<char16_t, 256> single{};        // bytes 00-FF on their own
    std::array<char16_t, 65536> pair{};        // lead << 8 | trail
    std::array<std::uint16_t, 65536> encode{};  // UTF-16 unit -> 1 or 2 bytes

    // Every double-byte code in one pass of iconv: a code it cannot convert
    // stops the pass, is left unmapped, and the pass goes on after it.
    void DecodeAllPairs(iconv_t decoder) {
        std::vector<std::uint16_t> codes;
        std::string bytes;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                codes.push_back(static_cast<std::uint16_t>(lead << 8 | trail));
                bytes += static_cast<char>(lead);
                bytes += static_cast<char>(trail);
            }
        }
        std::vector<char16_t> units(codes.size() * 2);  // room for a pair of units per code
        std::size_t next = 0;
        while (next < codes.size()) {
            iconv(decoder, nullptr, nullptr, nullptr, nullptr);
            char* in = bytes.data() + next * 2;
            std::size_t inLeft = bytes.size() - next * 2;
            char* out = reinterpret_cast<char*>(units.data());
            std::size_t outLeft = units.size() * sizeof(char16_t);
            const bool stopped = iconv(decoder, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1);
            const std::size_t done = (bytes.size() - next * 2 - inLeft) / 2;
            const std::size_t written = static_cast<std::size_t>(reinterpret_cast<char16_t*>(out) - units.data());
            if (written != done) {
                // A code became more or fewer than one unit: go one code at a time.
                for (std::size_t i = next; i < codes.size(); ++i) {
                    const char pairBytes[2] = {static_cast<char>(codes[i] >> 8), static_cast<char>(codes[i] & 0xFF)};
                    pair[codes[i]] = DecodeOne(decoder, pairBytes, 2);
                }
                return;
            }
            for (std::size_t i = 0; i < done; ++i) {
                const char16_t unit = units[i];
                pair[codes[next + i]] = unit >= 0xD800 && unit <= 0xDFFF ? 0 : unit;
            }
            next += done;
            if (stopped) ++next;  // the code iconv stopped at stays unmapped
        }
    }

    Cp936Tables() {
        IconvHandle decoder = OpenDecoderToUtf16("CP936");
        for (unsigned b = 0; b < 0x80; ++b) single[b] = static_cast<char16_t>(b);
        if (!decoder) return;  // ASCII still works; anything else is a stand-in
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const char byte = static_cast<char>(b);
            single[b] = DecodeOne(decoder.get(), &byte, 1);
        }
        DecodeAllPairs(decoder.get());
        for (unsigned b = 0; b < 0x100; ++b) {
            if (single[b] != 0 || b == 0) encode[single[b]] = static_cast<std::uint16_t>(b);
        }
        for (unsigned code = 0x8140; code <= 0xFEFE; ++code) {
            const char16_t unit = pair[code];
            if (unit != 0 && encode[unit] == 0) encode[unit] = static_cast<std::uint16_t>(code);
        }
    }
};

const Cp936Tables& Tables() {
    static const auto* tables = new Cp936Tables();  // never freed: used until exit
    return *tables;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The units of `text`, converted in one go into room for a unit a byte.
std::u16string Widen(std::string_view text) {
    const Cp936Tables& t = Tables();
    std::u16string out(text.size(), u'\0');  // never more units than bytes
    char16_t* write = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Pages are mostly ASCII markup: widen it sixteen bytes at a time.
        // The units after a high byte may be written too; they are
        // overwritten next, and there is room, as units never outrun bytes.
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(write), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(write + 8), _mm_unpackhi_epi8(bytes, zero));
            const unsigned highBytes = static_cast<unsigned>(_mm_movemask_epi8(bytes));
            const int ascii = highBytes == 0 ? 16 : __builtin_ctz(highBytes);
            p += ascii;
            write += ascii;
            if (ascii < 16) break;
        }
#endif
        if (p == end) break;
        if (*p < 0x80) {
            *write++ = static_cast<char16_t>(*p++);
            continue;
        }
        // A run of double-byte characters is read here to its end, so the
        // wide path above only starts again at ASCII.
        while (p < end && *p >= 0x80) {
            const unsigned char b = *p;
            if (IsLeadByte(b) && p + 1 < end && IsTrailByte(p[1])) {
                const char16_t unit = t.pair[b << 8 | p[1]];
                *write++ = unit != 0 ? unit : kInvalidCharStandIn;
                p += 2;
            } else {
                // A byte that is a character of its own (0x80), or a lead
                // byte without a valid trail byte: the next byte starts afresh.
                const char16_t unit = t.single[b];
                *write++ = unit != 0 ? unit : kInvalidCharStandIn;
                ++p;
            }
        }
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
    return out;
}

}  // namespace

std::u16string Cp936ToUtf16(std::string_view text) {
    // Converting at once first fills room for a unit per byte; for a large
    // page that is twice its size in memory, however much of it is Chinese.
    // Large texts go over in slices into room that is only reserved, so just
    // the units written take memory.
    constexpr std::size_t kSlice = 1u << 20;
    if (text.size() <= 4 * kSlice) return Widen(text);
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(at + kSlice, text.size());
        // A slice ends after a byte below 0x40, which is never part of a
        // two-byte character, so it converts as it would inside the text.
        while (end < text.size() && static_cast<unsigned char>(text[end - 1]) >= 0x40) ++end;
        units += Widen(text.substr(at, end - at));
        at = end;
    }
    return units;
}

Text Utf16ToCp936(std::u16string_view units) {
    // Links and markup are mostly short ASCII: those are copied straight.
    if (units.size() <= 256 && std::all_of(units.begin(), units.end(), [](char16_t unit) {
            return unit != 0 && unit < 0x80;
        })) {
        return Text(units.begin(), units.end());
    }
    const Cp936Tables& t = Tables();
    Text out;
    out.reserve(units.size());
    constexpr std::size_t kBlock = 4096;
    char block[kBlock * 2];  // never more than two bytes a unit
    std::size_t i = 0;
    bool ended = false;
    while (i < units.size() && !ended) {
        char* write = block;
        const std::size_t end = std::min(units.size(), i + kBlock);
        for (; i < end; ++i) {
#if defined(__SSE2__)
            // Runs of ASCII (no zero) go over eight units at a time.
            while (i + 8 <= end) {
                const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i));
                // unit - 1 <= 0x7E (unsigned) holds for 1 to 0x7F only.
                const __m128i over = _mm_subs_epu16(_mm_sub_epi16(eight, _mm_set1_epi16(1)), _mm_set1_epi16(0x7E));
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) != 0xFFFF) break;
                _mm_storel_epi64(reinterpret_cast<__m128i*>(write), _mm_packus_epi16(eight, eight));
                write += 8;
                i += 8;
            }
            if (i == end) break;
#endif
            const char16_t unit = units[i];
            if (unit < 0x80) {
                if (unit == 0) {
                    ended = true;  // a text never holds a zero byte
                    break;
                }
                *write++ = static_cast<char>(unit);
                continue;
            }
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) ++i;
                *write++ = kUnmappableStandIn;  // outside code page 936, or alone
                continue;
            }
            const std::uint16_t code = t.encode[unit];
            if (code == 0) {
                *write++ = kUnmappableStandIn;
            } else if (code < 0x100) {
                *write++ = static_cast<char>(code);
            } else {
                *write++ = static_cast<char>(code >> 8);
                *write++ = static_cast<char>(code & 0xFF);
            }
        }
        out.append(block, static_cast<std::size_t>(write - block));
    }
    return out;
}

Text Utf8ToCp936(std::string_view utf8) {
    return DecodeToCp936(utf8, "UTF-8").value_or(Text(utf8));
}

std::string Cp936ToUtf8(std::string_view text) { return Utf16ToUtf8(Cp936ToUtf16(text)); }

std::string Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size() * 3);
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace trevolin
