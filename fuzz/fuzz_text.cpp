#include "fuzz/FuzzInput.h"
#include "tests/support/ReferenceText.h"
#include "text/TextOps.h"

using namespace trevolin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::Parts(data, size, 3);
    const std::string& text = parts[0];
    const std::string& sub = parts[1];
    const std::string& more = parts[2];
    const int start = more.empty() ? 0 : static_cast<signed char>(more[0]);

    for (bool ignoreCase : {false, true}) {
        FUZZ_CHECK(FindText(text, sub, start, ignoreCase) ==
                   testing::ReferenceFind(text, sub, start, ignoreCase));
    }
    const Text replaced = ReplaceText(text, sub, more, std::nullopt, std::nullopt, false);
    FUZZ_CHECK(replaced.find('\0') == Text::npos);
    (void)ReplaceText(text, sub, std::nullopt, start, 2, true);
    const TextList pieces = SplitText(text, sub);
    for (const Text& piece : pieces.items()) FUZZ_CHECK(piece.size() <= text.size());
    // A space byte can be the second byte of a character, so the checks
    // are that a second pass finds nothing more to do.
    const Text trimmed = TrimSpaces(text);
    FUZZ_CHECK(trimmed.size() <= text.size());
    FUZZ_CHECK(TrimSpaces(trimmed) == trimmed);
    const Text removed = RemoveSpaces(text);
    FUZZ_CHECK(RemoveSpaces(removed) == removed);
    (void)TextToNumber(text);
    (void)TextToInteger(text);
    (void)RealToText(TextToNumber(text));
    const Text between = TextBetween(text, sub, more);
    FUZZ_CHECK(between.size() <= text.size());
    (void)TextMid(text, start, static_cast<int>(sub.size()));
    return 0;
}
