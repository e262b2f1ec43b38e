#include "sources/ServerFields.h"

#include <array>
#include <chrono>

#include "web/UrlEscape.h"

namespace trevolin {
namespace {

bool IsBlank(unsigned char c) { return c <= 0x20 || c == 0x7F; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && IsBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool StartsWithCaseless(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

// Reads `count` digits at `at` into `value`; false when one is not a digit.
bool ReadDigits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

bool Expect(std::string_view text, std::size_t& at, std::string_view either) {
    if (at >= text.size() || either.find(text[at]) == std::string_view::npos) return false;
    ++at;
    return true;
}

}  // namespace

std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            line += ' ';
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the C1 controls.
            line += ' ';
            ++i;
        } else {
            line += static_cast<char>(c);
        }
    }
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = line.find_last_not_of(' ');
    return line.substr(first, last - first + 1);
}

std::string ShortLine(std::string_view text, std::size_t most) {
    std::string line = OneLine(text);
    if (line.size() <= most) return line;
    std::size_t cut = most;
    // Back to the start of the character the cut falls in.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
    return line + "…";
}

std::int64_t TimeMsOfRfc3339(std::string_view text) {
    std::size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, at, 4, year) || !Expect(text, at, "-") ||
        !ReadDigits(text, at, 2, month) || !Expect(text, at, "-") ||
        !ReadDigits(text, at, 2, day) || !Expect(text, at, "Tt ") ||
        !ReadDigits(text, at, 2, hour) || !Expect(text, at, ":") ||
        !ReadDigits(text, at, 2, minute) || !Expect(text, at, ":") ||
        !ReadDigits(text, at, 2, second)) {
        return 0;
    }
    int millis = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        int digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (digits < 3) millis = millis * 10 + (text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0) return 0;
        for (int i = digits; i < 3; ++i) millis *= 10;
    }
    int offsetMinutes = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at] == '-' ? -1 : 1;
        ++at;
        int offsetHours = 0, offsetMins = 0;
        if (!ReadDigits(text, at, 2, offsetHours) || !Expect(text, at, ":") ||
            !ReadDigits(text, at, 2, offsetMins) || offsetHours > 23 || offsetMins > 59) {
            return 0;
        }
        offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    } else {
        return 0;
    }
    if (at != text.size() || year <= 1 || hour > 23 || minute > 59 || second > 60) return 0;
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return 0;
    const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
    const std::int64_t seconds =
        days * 86400 + hour * 3600 + minute * 60 + second - std::int64_t{offsetMinutes} * 60;
    return seconds * 1000 + millis;
}

std::optional<std::string> ShareLinkOf(std::string_view link) {
    link = TrimBlanks(link);
    constexpr std::array<std::string_view, 4> kSchemes{"http://", "https://", "magnet:", "ed2k://"};
    for (std::string_view scheme : kSchemes) {
        if (StartsWithCaseless(link, scheme)) return EscapeForRequestLine(link);
    }
    return std::nullopt;
}

}  // namespace trevolin
