#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace trevolin::testing {

// The raw bytes of a file under tests/data.
inline std::string ReadFixture(const std::string& name) {
    std::ifstream file(std::string(TREVOLIN_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace trevolin::testing
