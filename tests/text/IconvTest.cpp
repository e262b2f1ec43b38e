#include "text/Iconv.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace trevolin {
namespace {

// "UTF-8" is read by hand, "UTF8" (the same charset to iconv) by iconv: on
// any bytes, valid or not, both must give the same text.
TEST(IconvTest, Utf8ReadByHandAsIconvReadsIt) {
    const std::string pieces[] = {
        "a", "<li>", " ", std::string(1, '\0'), "\xEF\xBB\xBF",      // ASCII, a zero, a byte-order mark
        "\xC2\xA9", "\xE4\xB8\xAD", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
        "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",                // the edges of the valid ranges
        "\x80", "\xBF", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF0\x80\x80\x80",
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE", "\xFF",
        "\xE4", "\xE4\xB8", "\xF0\x9F", "\xF0\x9F\x98", "\xC2",        // cut off
        std::string(20, 'x'),
    };
    std::mt19937 random(8);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        for (int i = length(random); i > 0; --i) bytes += pieces[pick(random)];
        ASSERT_EQ(DecodeToUtf16(bytes, "UTF-8"), DecodeToUtf16(bytes, "UTF8")) << testing::PrintToString(bytes);
        ASSERT_EQ(DecodeToCp936(bytes, "utf-8"), DecodeToCp936(bytes, "UTF8")) << testing::PrintToString(bytes);
    }
}

// Pages longer than a block of the loop, the block edges falling anywhere.
TEST(IconvTest, LongTextsAcrossBlocks) {
    std::string bytes;
    std::u16string expected;
    for (int i = 0; i < 5000; ++i) {
        bytes += "ab\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF";
        expected += u"ab中😀\uFFFD";
    }
    EXPECT_EQ(DecodeToUtf16(bytes, "UTF-8"), expected);
    EXPECT_EQ(DecodeToUtf16(bytes, "UTF8"), expected);
    EXPECT_EQ(DecodeToCp936(bytes, "UTF-8")->size(), 5000u * 6);  // a, b, 中, ? and ?
    EXPECT_FALSE(DecodeToUtf16(bytes, "x-nonesuch"));
    EXPECT_FALSE(DecodeToCp936(bytes, "x-nonesuch"));
}

}  // namespace
}  // namespace trevolin
