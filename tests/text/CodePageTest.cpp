#include "text/CodePage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace trevolin {
namespace {

TEST(CodePageTest, ChineseRoundTrips) {
    EXPECT_EQ(Cp936ToUtf16("\xd6\xd0"), u"中");
    EXPECT_EQ(Utf16ToCp936(u"中"), "\xd6\xd0");
    EXPECT_EQ(Utf8ToCp936("全网搜索资源"), "\xc8\xab\xcd\xf8\xcb\xd1\xcb\xf7\xd7\xca\xd4\xb4");
    EXPECT_EQ("：QQ"_cp, "\xa3\xba" "QQ");  // the full-width colon of the captions
    EXPECT_EQ(Cp936ToUtf8("\xd6\xd0" "a"), "中a");
    EXPECT_EQ(Cp936ToUtf16("\x80"), u"\u20AC");
}

TEST(CodePageTest, InvalidInputBecomesStandIns) {
    // A lead byte before an ASCII byte keeps the ASCII byte.
    EXPECT_EQ(Cp936ToUtf16("\x81 a"), u"\uFFFD a");
    EXPECT_EQ(Cp936ToUtf16("a\xd6"), u"a\uFFFD");
    EXPECT_EQ(Cp936ToUtf16("\xff"), u"\uFFFD");
    // Characters code page 936 cannot hold become '?'.
    EXPECT_EQ(Utf16ToCp936(u"a\u0e01\U0001F600b"), "a?" "?b");
    EXPECT_EQ(Utf16ToCp936(std::u16string(1, u'\xD800') + u"x"), "?x");
    EXPECT_EQ(Utf16ToCp936(u"\uFFFD"), "?");
    EXPECT_EQ(Utf16ToCp936(u"\xD800"), "?");
    // A text ends before a zero unit.
    EXPECT_EQ(Utf16ToCp936(std::u16string(u"a\0b", 3)), "a");
}

// Pages are converted in blocks; a page cut into single characters and
// converted piece by piece must give the same units, wherever the high bytes
// fall relative to the blocks.
// Runs of ASCII are encoded eight units at a time: whatever breaks a run
// (a zero, a unit past 0x7F) must come out as it does on its own.
TEST(CodePageTest, EncodingMatchesCharacterByCharacter) {
    std::mt19937 random(936);
    const std::u16string pieces[] = {u"a",  u"<td>", u"0123456789abcdef", u"\x7F", u"\x80", u"中",
                                     u"😀", u"\xFFFF", u"\uFFFD", std::u16string(1, u'\xD800'), u"\x01"};
    for (int round = 0; round < 2000; ++round) {
        std::u16string units;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) units += pieces[random() % std::size(pieces)];
        if (random() % 4 == 0) units.insert(random() % (units.size() + 1), 1, u'\0');
        Text expected;
        for (std::size_t i = 0; i < units.size() && units[i] != 0;) {
            const bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() &&
                              units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
            const std::size_t width = pair ? 2 : 1;
            expected += Utf16ToCp936(units.substr(i, width));
            i += width;
        }
        ASSERT_EQ(Utf16ToCp936(units), expected) << "round " << round;
    }
}

TEST(CodePageTest, BlockConversionMatchesCharacterByCharacter) {
    std::mt19937 random(936);
    const std::string pieces[] = {"a", "<td>", "\xd6\xd0", "\xb9\xb2", "\x80", "\xff", "\x81",
                                  "\x81\x7f", "\xa1\xa1", "0123456789abcdef", " "};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
        std::u16string expected;
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const auto trail = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
            const bool pair = lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
            const std::size_t width = pair ? 2 : 1;
            expected += Cp936ToUtf16(text.substr(i, width));
            i += width;
        }
        ASSERT_EQ(Cp936ToUtf16(text), expected) << "round " << round;
    }
}

// Long texts are encoded in blocks; a surrogate pair across a block edge is
// still one stand-in, and nothing is lost or doubled at the edges.
TEST(CodePageTest, LongTextsEncodeLikeTheirPieces) {
    for (const std::size_t before : {4095u, 4096u, 8191u}) {
        std::u16string units;
        std::string expected;
        for (std::size_t i = 0; i < before; ++i) {
            units += i % 3 == 0 ? u'中' : u'a';
            expected += i % 3 == 0 ? "\xd6\xd0" : "a";
        }
        units += u"\U0001F600\u4e2dz";
        expected += "?\xd6\xd0z";
        EXPECT_EQ(Utf16ToCp936(units), expected) << "before " << before;
    }
}

}  // namespace
}  // namespace trevolin
