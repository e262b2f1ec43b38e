#pragma once

// FindText's character walk exactly as it is defined, one character at a time
// from the start: the yardstick for the fast search in tests and fuzzing.

#include <optional>
#include <string>

namespace trevolin::testing {

inline int ReferenceFind(const std::string& text, const std::string& sub, std::optional<int> start,
                         bool ignoreCase) {
    std::size_t i = (start && *start > 1) ? static_cast<std::size_t>(*start - 1) : 0;
    if (i >= text.size()) return -1;
    if (sub.empty()) return 1;
    auto fold = [&](char c) {
        return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    };
    while (i < text.size() && text.size() - i >= sub.size()) {
        bool equal = true;
        for (std::size_t k = 0; k < sub.size() && equal; ++k) equal = fold(text[i + k]) == fold(sub[k]);
        if (equal) return static_cast<int>(i) + 1;
        i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
    }
    return -1;
}

}  // namespace trevolin::testing
