#pragma once

// Splits a fuzzer's input at zero bytes into texts (a text never holds one).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trevolin::fuzz {

inline std::vector<std::string> Parts(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> parts(count);
    std::size_t part = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            if (++part == count) break;
            continue;
        }
        parts[part] += static_cast<char>(data[i]);
    }
    return parts;
}

// Stops the fuzzer at a broken promise, in every build type.
#define FUZZ_CHECK(condition) \
    do {                      \
        if (!(condition)) __builtin_trap(); \
    } while (0)

}  // namespace trevolin::fuzz
