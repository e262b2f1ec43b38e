#include "fuzz/FuzzInput.h"
#include "regex/RegexMatcher.h"

using namespace trevolin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::Parts(data, size, 3);
    if (parts[0].size() > 200) return 0;  // a pattern comes from the program, never this long
    RegexMatcher matcher;
    const bool options = !parts[2].empty() && (parts[2][0] & 1);
    if (!matcher.Create(parts[0], parts[1], options, !options, true, options)) {
        FUZZ_CHECK(matcher.MatchCount() == 0);
        return 0;
    }
    const int count = matcher.MatchCount();
    const int groups = matcher.SubmatchCount();
    for (int n = 0; n <= count + 1 && n < 50; ++n) {
        int position = 0;
        const Text match = matcher.MatchText(n, &position);
        FUZZ_CHECK(match.find('\0') == Text::npos);
        for (int g = 0; g <= groups + 1 && g < 10; ++g) (void)matcher.SubmatchText(n, g, &position);
    }
    (void)matcher.Replace(parts[2]);
    RegexMatcher copy = matcher.Copy();
    FUZZ_CHECK(copy.MatchCount() == count);
    return 0;
}
