#include "text/PageDecoder.h"

#include <gtest/gtest.h>

#include <string>

#include "text/CodePage.h"

namespace trevolin {
namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;    // as served
    const char* header;   // the Content-Type charset, "" for none
    std::u16string site;  // DecodePage in the site's order
    std::u16string browser;  // and in the browser's
};

const std::string kStaleGbkMeta = "<meta charset=gbk>";
const std::string kUtf8Meta = "<meta charset=utf-8>";

// 中 is D6 D0 in code page 936 and E4 B8 AD in UTF-8; read the other way,
// the UTF-8 bytes are 涓 and a stray byte, the GBK ones two stand-ins.
const DecodeCase kCases[] = {
    {"header_utf8_against_a_stale_gbk_meta", kStaleGbkMeta + "中", "utf-8", u"<meta charset=gbk>涓\uFFFD",
     u"<meta charset=gbk>中"},
    // The site's order reads the mark as code page 936: 锘 and a stand-in.
    {"bom_wins_over_header_and_meta", "\xEF\xBB\xBF" + kStaleGbkMeta + "中", "gbk",
     u"锘\uFFFD<meta charset=gbk>涓\uFFFD", u"<meta charset=gbk>中"},
    {"utf16le_bom", std::string("\xFF\xFE<\0a\0-N", 8), "", std::u16string(u"\uFFFD\uFFFD<\0a\0-N", 8), u"<a中"},
    {"utf16be_bom", std::string("\xFE\xFF\0a\x4E\x2D", 6), "", std::u16string(u"\uFFFD\uFFFD\0aN-", 6), u"a中"},
    {"unknown_header_falls_to_meta", kUtf8Meta + "中", "x-nonesuch", u"<meta charset=utf-8>中",
     u"<meta charset=utf-8>中"},
    {"unknown_meta_falls_to_the_guess", "<meta charset=x-nonesuch>中", "", u"<meta charset=x-nonesuch>涓\uFFFD",
     u"<meta charset=x-nonesuch>中"},
    {"invalid_utf8_is_guessed_gbk", "\xD6\xD0 \xE4\xB8", "", u"中 涓", u"中 涓"},
    {"valid_utf8_is_guessed_utf8", "a 中", "", u"a 涓\uFFFD", u"a 中"},
    {"ascii_is_ascii_either_way", "plain", "", u"plain", u"plain"},
    {"nul_keeps_what_follows", std::string("a\0中", 5), "utf-8", std::u16string(u"a\0涓\uFFFD", 4),
     std::u16string(u"a\0中", 3)},
    {"nul_ends_the_declaration_window", std::string("a\0<meta charset=utf-8>中", 25), "",
     std::u16string(u"a\0<meta charset=utf-8>涓\uFFFD", 24), std::u16string(u"a\0<meta charset=utf-8>中", 23)},
    // Every name of code page 936 is code page 936 itself, never the strict
    // GB2312 of iconv: 镕 (E9 46) is only in GBK.
    {"gb2312_header_is_gbk", "\xE9\x46", "GB2312", u"镕", u"镕"},
    {"gb2312_meta_is_gbk", "<meta charset=gb2312>\xE9\x46", "", u"<meta charset=gb2312>镕",
     u"<meta charset=gb2312>镕"},
    {"declaration_past_1024_bytes", std::string(1030, ' ') + kUtf8Meta + "\xD6\xD0", "",
     std::u16string(1030, u' ') + u"<meta charset=utf-8>中", std::u16string(1030, u' ') + u"<meta charset=utf-8>中"},
};

TEST(PageDecoderTest, BothOrders) {
    for (const DecodeCase& c : kCases) {
        EXPECT_EQ(DecodePage(c.bytes, c.header, PageOrder::Site), c.site) << c.name;
        EXPECT_EQ(DecodePage(c.bytes, c.header, PageOrder::Browser), c.browser) << c.name;
    }
}

// Bytes that are no UTF-8 are guessed to be GBK; UTF-8 with a character
// beyond ASCII is guessed UTF-8.
TEST(PageDecoderTest, GuessBetweenUtf8AndGbk) {
    const std::string gbk[] = {
        "\xC0\xAF",          // an overlong '/'
        "\xED\xA0\x80",      // an encoded surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xE4\xB8",          // cut off
        "\xE4\xB8\xAD\xD6\xD0",
        "\xF8\x88\x80\x80\x80",
    };
    for (const std::string& bytes : gbk) {
        EXPECT_EQ(PageCharset(bytes, "", PageOrder::Browser), "") << bytes;
        EXPECT_EQ(DecodePage(bytes, "", PageOrder::Browser), Cp936ToUtf16(bytes)) << bytes;
    }
    const struct {
        std::string bytes;
        std::u16string text;
    } utf8[] = {{"\xC2\xA9", u"©"}, {"\xEF\xBF\xBD", u"\uFFFD"}, {"\xF0\x9F\x98\x80 x", u"😀 x"},
                {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"}, {"\xE0\xA0\x80", u"\u0800"}};
    for (const auto& c : utf8) EXPECT_EQ(DecodePage(c.bytes, "", PageOrder::Browser), c.text) << c.bytes;
}

TEST(PageDecoderTest, CharsetNamesTheOneDecodedFrom) {
    EXPECT_EQ(PageCharset(kStaleGbkMeta, "utf-8", PageOrder::Site), "");
    EXPECT_EQ(PageCharset(kStaleGbkMeta, "utf-8", PageOrder::Browser), "utf-8");
    EXPECT_EQ(PageCharset("<meta charset=big5>", "", PageOrder::Site), "big5");
    EXPECT_EQ(PageCharset("<meta charset=x-nonesuch>", "", PageOrder::Site), "");
    EXPECT_EQ(PageCharset("\xFF\xFE", "utf-8", PageOrder::Browser), "UTF-16LE");
}

// The declaration is read as the pattern <meta.+?charset=[^\w]?([-\w]+)
// reads it, in any letter case, "." stopping at a line feed.
TEST(PageDecoderTest, MetaCharsetReadsTheFirstDeclaration) {
    const struct {
        const char* head;
        const char* charset;
    } cases[] = {
        {"<META CHARSET='UTF-8'>", "UTF-8"},
        {"<meta content=\"text/html; charset=windows-1252\">", "windows-1252"},
        {"<meta charset=\"gbk\">", "gbk"},
        {"<meta\ncharset=utf-8>", ""},                    // no line break between
        {"<meta>\n<p>charset=utf-8", ""},
        {"charset=utf-8", ""},                            // no <meta before
        {"<metacharset=utf-8>", ""},                      // a character must come between
        {"<meta charset=>x charset=big5>", "x"},          // '>' leads the name "x"
        {"<meta charset=> charset=big5>", "big5"},        // no name: the next one on the line
        {"<meta charset=-utf>", "utf"},                   // one leading character is skipped
        {"<meta charset=- >", "-"},                       // unless nothing follows it
        {"<meta charset=\"\">", ""},
        {"<meta charset=\n\"utf-8\">", ""},               // the lead is the line feed, then a quote
        {"<meta charset=\nutf-8>", "utf-8"},              // the lead may be a line feed
        {"<meta a>\n<meta charset=euc-kr><meta charset=big5>", "euc-kr"},
        {"<meta charset=utf_8 >", "utf_8"},
        {"<meta charset=\xD6\xD0>", ""},                  // a name is ASCII only
    };
    for (const auto& c : cases) EXPECT_EQ(MetaCharset(c.head), c.charset) << c.head;
}

TEST(PageDecoderTest, NamesOfCodePage936) {
    for (const char* name : {"gb2312", "GBK", "Cp936", "MS936", "windows-936", "X-GBK", "csgb2312", "GB_2312-80"}) {
        EXPECT_TRUE(NamesCodePage936(name)) << name;
    }
    for (const char* name : {"gb18030", "utf-8", "", "gbk2", "big5"}) EXPECT_FALSE(NamesCodePage936(name)) << name;
}

TEST(PageDecoderTest, Utf16ToUtf8EncodesEveryCharacter) {
    EXPECT_EQ(Utf16ToUtf8(u"a中😀"), "a中😀");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\uFFFDx");
    EXPECT_EQ(Utf16ToUtf8(u"\xDC00"), "\uFFFD");
}

}  // namespace
}  // namespace trevolin
