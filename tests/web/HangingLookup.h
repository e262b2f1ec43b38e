#pragma once

#include <chrono>

namespace trevolin::testing {

// The host name whose lookup hangs in the web tests, and for how long.
inline constexpr const char* kHangingLookupHost = "lookup-hangs.test";
inline constexpr std::chrono::seconds kHangingLookupTime{10};

}  // namespace trevolin::testing
