#include "text/CodePage.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace trevolin
