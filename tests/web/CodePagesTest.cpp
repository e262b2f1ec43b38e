#include "web/CodePages.h"

#include <gtest/gtest.h>

#include <random>

#include "regex/RegexMatcher.h"
#include "text/CodePage.h"
#include "text/TextOps.h"

namespace trevolin {
namespace {

Bytes Raw(std::initializer_list<unsigned char> bytes) {
    std::string data;
    for (unsigned char b : bytes) data += static_cast<char>(b);
    return Bytes(data);
}

TEST(CodePagesTest, AnsiToWide) {
    EXPECT_EQ(AnsiToWide("\xd6\xd0"), Raw({0x2D, 0x4E, 0x00, 0x00}));
    EXPECT_EQ(AnsiToWide("\xd6\xd0", true), Raw({0x2D, 0x4E}));
    EXPECT_EQ(AnsiToWide(""), Bytes());
    EXPECT_EQ(AnsiToWide("", true), Bytes());
    EXPECT_EQ(AnsiToWide("A"), Raw({0x41, 0x00, 0x00, 0x00}));
}

TEST(CodePagesTest, WideToAnsi) {
    EXPECT_EQ(WideToAnsi(Raw({0x2D, 0x4E, 0x00, 0x00})), "\xd6\xd0");
    EXPECT_EQ(WideToAnsi(Raw({0x2D, 0x4E})), "\xd6\xd0");
    EXPECT_EQ(WideToAnsi(Raw({0x41, 0x00, 0x00, 0x00, 0x42, 0x00})), "A");
    EXPECT_EQ(WideToAnsi(Raw({0x41, 0x00, 0x42})), "A");  // odd byte ignored
    EXPECT_EQ(WideToAnsi(Raw({0x01, 0x0E})), "?");         // not in code page 936
    EXPECT_EQ(WideToAnsi(Bytes()), "");
}

struct CharsetCase {
    const char* name;
    std::string body;      // raw bytes as served
    Text expected;         // the page text after the step
};

class CharsetStepTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetStepTest, RedecodesOnlyForeignDeclarations) {
    const CharsetCase& c = GetParam();
    const Bytes body(c.body);
    Text result = BytesToText(body);
    RedecodeDeclaredCharset(result, body);
    EXPECT_EQ(result, c.expected);
}

const std::string kUtf8Head = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";

INSTANTIATE_TEST_SUITE_P(
    Cases, CharsetStepTest,
    ::testing::Values(
        CharsetCase{"utf8_becomes_cp936", kUtf8Head + "中文", kUtf8Head + "中文"_cp},
        CharsetCase{"utf8_bom_dropped", "\xEF\xBB\xBF" + kUtf8Head + "x", kUtf8Head + "x"},
        CharsetCase{"gbk_untouched", "<meta charset=gbk>\xd6\xd0\xff", "<meta charset=gbk>\xd6\xd0\xff"},
        CharsetCase{"gb2312_untouched", "<meta charset=\"gb2312\">\xd6\xd0", "<meta charset=\"gb2312\">\xd6\xd0"},
        CharsetCase{"unknown_name_left_alone", "<meta charset=x-nonesuch>\xe4\xb8\xad",
                    "<meta charset=x-nonesuch>\xe4\xb8\xad"},
        CharsetCase{"no_declaration", "plain \xd6\xd0", "plain \xd6\xd0"},
        CharsetCase{"declaration_past_1024_bytes", std::string(1020, ' ') + kUtf8Head + "中",
                    std::string(1020, ' ') + kUtf8Head + "中"},
        CharsetCase{"invalid_utf8_becomes_stand_ins", kUtf8Head + "a\xff" "b", kUtf8Head + "a?b"},
        CharsetCase{"unmappable_becomes_stand_in", kUtf8Head + "a\xF0\x9F\x98\x80\xE0\xB8\x81" "b",
                    kUtf8Head + "a??b"},
        CharsetCase{"utf16_page_ends_before_its_declaration", std::string("<\0m\0e\0t\0a\0 \0c\0h\0a\0r\0s\0e\0t\0=\0u\0n\0i\0c\0o\0d\0e\0>\0-N", 38),
                    "<"},
        CharsetCase{"big5", "<meta charset=big5>\xa4\xa4", "<meta charset=big5>\xd6\xd0"},
        // One byte each in Latin-1, two in code page 936: the page doubles.
        CharsetCase{"latin1_page_grows", "<meta charset=iso-8859-1>" + std::string(5000, '\xe9'),
                    "<meta charset=iso-8859-1>" + [] {
                        std::string doubled;
                        for (int i = 0; i < 5000; ++i) doubled += "\xa8\xa6";
                        return doubled;
                    }()},
        CharsetCase{"zero_after_redecoding_cuts", kUtf8Head + std::string("a\0b", 3), kUtf8Head + "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every name of code page 936, in any letter case, means the local code page:
// the bytes stay as they came, GBK-only characters (81 40, A1 A4) included.
TEST(CodePagesTest, NamesOfCodePage936KeepTheBytes) {
    const char* names[] = {"gb2312", "GB2312", "Gb2312", "gbk", "GBK", "cp936", "CP936", "ms936",
                           "MS936", "windows-936", "Windows-936", "x-gbk", "X-GBK", "csgb2312",
                           "CSGB2312", "gb_2312-80", "GB_2312-80"};
    for (const char* name : names) {
        const std::string page = std::string("<meta charset=\"") + name + "\">\x81\x40\xa1\xa4\xd6\xd0";
        const Bytes body(page);
        Text result = BytesToText(body);
        RedecodeDeclaredCharset(result, body);
        EXPECT_EQ(result, page) << name;
    }
}

struct PageTextCase {
    const char* name;
    std::string body;         // raw bytes as served
    std::u16string expected;  // the page's text
};

class PageTextTest : public ::testing::TestWithParam<PageTextCase> {};

TEST_P(PageTextTest, DecodesTheWholeBodyFromItsCharset) {
    const PageTextCase& c = GetParam();
    EXPECT_EQ(PageTextUtf16(Bytes(c.body)), c.expected);
}

// 镕 (E9 46) and 堃 (88 D2) are in GBK but not in GB2312.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageTextTest,
    ::testing::Values(
        PageTextCase{"utf8_keeps_every_character", "<meta charset=utf-8>한국어 😀 标题",
                     u"<meta charset=utf-8>한국어 😀 标题"},
        PageTextCase{"gbk", "<meta charset=gbk>\xE9\x46\x88\xD2", u"<meta charset=gbk>镕堃"},
        PageTextCase{"gb2312_read_as_gbk", "<meta charset=GB2312>\xE9\x46\x88\xD2",
                     u"<meta charset=GB2312>镕堃"},
        PageTextCase{"cp936", "<meta charset=cp936>\xE9\x46", u"<meta charset=cp936>镕"},
        PageTextCase{"no_declaration_is_gbk", "plain \xD6\xD0\x88\xD2", u"plain 中堃"},
        PageTextCase{"unknown_name_is_gbk", "<meta charset=x-nonesuch>\xD6\xD0",
                     u"<meta charset=x-nonesuch>中"},
        PageTextCase{"zero_byte_keeps_what_follows", std::string("a") + '\0' + "\xD6\xD0",
                     std::u16string(u"a") + u'\0' + u"中"},
        PageTextCase{"zero_byte_in_a_utf8_page",
                     std::string("<meta charset=utf-8>a") + '\0' + "b标题",
                     std::u16string(u"<meta charset=utf-8>a") + u'\0' + u"b标题"},
        // The declaration is read in the first 1024 bytes only.
        PageTextCase{"declaration_ending_at_byte_1024",
                     std::string(1004, ' ') + "<meta charset=utf-8>标",
                     std::u16string(1004, u' ') + u"<meta charset=utf-8>标"},
        PageTextCase{"declaration_cut_by_byte_1024",
                     std::string(1010, ' ') + "<meta charset=utf-8>\xD6\xD0",
                     std::u16string(1010, u' ') + u"<meta charset=utf-8>中"},
        PageTextCase{"declaration_past_byte_1024",
                     std::string(1030, ' ') + "<meta charset=utf-8>\xD6\xD0",
                     std::u16string(1030, u' ') + u"<meta charset=utf-8>中"},
        PageTextCase{"big5", "<meta charset=big5>\xA4\xA4", u"<meta charset=big5>中"},
        PageTextCase{"windows_1252", "<meta charset=windows-1252>\x80\xE9",
                     u"<meta charset=windows-1252>€é"},
        PageTextCase{"invalid_utf8_byte_by_byte",
                     "<meta charset=utf-8>a\xFF"
                     "b\xE4\xB8",
                     u"<meta charset=utf-8>a\uFFFDb\uFFFD\uFFFD"},
        PageTextCase{"utf8_bom_dropped", "\xEF\xBB\xBF<meta charset=utf-8>x",
                     u"<meta charset=utf-8>x"},
        PageTextCase{"empty", "", u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodePagesTest, DeclaredCharsetReadsTheFirstMetaDeclaration) {
    EXPECT_EQ(DeclaredCharset("<META CHARSET='UTF-8'>"), "UTF-8");
    EXPECT_EQ(DeclaredCharset("<meta content=\"text/html; charset=windows-1252\">"), "windows-1252");
    EXPECT_EQ(DeclaredCharset("<meta\ncharset=utf-8>"), "");  // no line break inside
    EXPECT_EQ(DeclaredCharset("charset=utf-8"), "");
}

// The declaration has always been read with this pattern; the hand-written
// reading must find what it finds, on pieces of markup put together at random.
TEST(CodePagesTest, DeclaredCharsetReadsAsThePatternDoes) {
    const Text pieces[] = {"<meta", "<META", "<Meta", " ", "\n", "charset=", "CharSet=", "\"", "'", "-", "_",
                           "utf-8", "gbk", "x", ">", "=", "\xD6\xD0", "\xE4\xB8", "\x81", "<", "c", "charset"};
    std::mt19937 random(936);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 14);
    RegexMatcher matcher;
    for (int round = 0; round < 20000; ++round) {
        Text page;
        for (int i = length(random); i > 0; --i) page += pieces[pick(random)];
        const Text expected =
            matcher.Create("<meta.+?charset=[^\\w]?([-\\w]+)", page) ? matcher.SubmatchText(1, 1) : Text();
        ASSERT_EQ(DeclaredCharset(page), expected) << page;
    }
}

}  // namespace
}  // namespace trevolin
