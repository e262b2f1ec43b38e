#include "regex/RegexMatcher.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "text/CodePage.h"

namespace trevolin {
namespace {

TEST(RegexMatcherTest, FreshMatcherIsEmpty) {
    RegexMatcher m;
    EXPECT_EQ(m.MatchCount(), 0);
    EXPECT_EQ(m.MatchText(1), "");
    EXPECT_EQ(m.SubmatchText(1, 1), "");
    EXPECT_EQ(m.SubmatchCount(), 0);
    EXPECT_EQ(m.PatternText(), "");
    EXPECT_EQ(m.Replace("x"), "");
}

TEST(RegexMatcherTest, ValidPatternWithoutMatch) {
    RegexMatcher m;
    EXPECT_TRUE(m.Create("zzz", "abc"));
    EXPECT_EQ(m.MatchCount(), 0);
    EXPECT_EQ(m.MatchText(1), "");
    EXPECT_EQ(m.SubmatchCount(), 0);
}

TEST(RegexMatcherTest, BadPatternFailsQuietly) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create("(a)", "a"));
    EXPECT_FALSE(m.Create("(unclosed", "unclosed"));
    EXPECT_EQ(m.MatchCount(), 0);
    EXPECT_EQ(m.MatchText(1), "");
    EXPECT_EQ(m.SubmatchText(1, 1), "");
    EXPECT_EQ(m.PatternText(), "(unclosed");
    EXPECT_EQ(m.Replace("x"), "");
}

TEST(RegexMatcherTest, NumbersOutOfRangeGiveEmptyText) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create("a(b)", "ab ab"));
    EXPECT_EQ(m.MatchCount(), 2);
    EXPECT_EQ(m.MatchText(0), "");
    EXPECT_EQ(m.MatchText(3), "");
    EXPECT_EQ(m.MatchText(-1), "");
    EXPECT_EQ(m.SubmatchText(1, 2), "");
    EXPECT_EQ(m.SubmatchText(1, 0), "");
    EXPECT_EQ(m.SubmatchText(2, 1), "b");
    EXPECT_EQ(m.SubmatchCount(), 1);
}

struct DialectCase {
    const char* name;
    Text pattern;
    Text subject;
    std::vector<Text> group1;  // group 1 of every match, in order
};

class DialectTest : public ::testing::TestWithParam<DialectCase> {};

TEST_P(DialectTest, MatchesAsThePagesNeed) {
    const DialectCase& c = GetParam();
    RegexMatcher m;
    ASSERT_TRUE(m.Create(c.pattern, c.subject));
    std::vector<Text> got;
    for (int i = 1; i <= m.MatchCount(); ++i) got.push_back(m.SubmatchText(i, 1));
    EXPECT_EQ(got, c.group1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialectTest,
    ::testing::Values(
        DialectCase{"case_ignored", "href=\"(.*?)\"", "<A HREF=\"x\">", {"x"}},
        DialectCase{"dot_stops_at_line_feed", "a(.*?)b", "a\nb", {}},
        DialectCase{"dot_crosses_carriage_return", "a(.*?)b", "a\rb", {"\r"}},
        DialectCase{"lazy_takes_least", "<b>(.*?)</b>", "<b>1</b><b>2</b>", {"1", "2"}},
        DialectCase{"chinese_is_one_character", "会员：(.)"_cp, "会员：张三"_cp, {"张"_cp}},
        DialectCase{"word_is_ascii_only", "x([-\\w]+)", "xutf-8中"_cp, {"utf-8"}},
        DialectCase{"not_word_takes_quote", "charset=[^\\w]?([-\\w]+)", "charset=\"gbk\"",
                    {"gbk"}},
        DialectCase{"control_characters_match_themselves", "<p>\r\n\t\t(x)", "<p>\r\n\t\tx",
                    {"x"}},
        DialectCase{"optional_group_unset_is_empty", "a(z)?b", "ab", {""}},
        DialectCase{"empty_matches_advance", "(x*)", "ab", {"", "", ""}},
        DialectCase{"empty_then_non_empty", "(a*)", "baa", {"", "aa", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegexMatcherTest, OptionsAndQuoteExpansion) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create("abc", "ABC abc", /*caseSensitive=*/true));
    EXPECT_EQ(m.MatchCount(), 1);
    ASSERT_TRUE(m.Create("abc", "abc abc", false, true, /*global=*/false));
    EXPECT_EQ(m.MatchCount(), 1);
    ASSERT_TRUE(m.Create("^b", "a\nb", false, /*multiline=*/false));
    EXPECT_EQ(m.MatchCount(), 0);
    ASSERT_TRUE(m.Create("^b", "a\nb"));
    EXPECT_EQ(m.MatchCount(), 1);
    ASSERT_TRUE(m.Create("href=#引号(.*?)#引号"_cp, "href=\"x.htm\"", false, true, true, true));
    EXPECT_EQ(m.PatternText(), "href=\"(.*?)\"");
    EXPECT_EQ(m.SubmatchText(1, 1), "x.htm");
}

TEST(RegexMatcherTest, SecondCreateReplacesEverything) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create("(a)", "a a a"));
    ASSERT_TRUE(m.Create("(b)(c)", "bc"));
    EXPECT_EQ(m.MatchCount(), 1);
    EXPECT_EQ(m.SubmatchCount(), 2);
    EXPECT_EQ(m.MatchText(2), "");
}

TEST(RegexMatcherTest, CopyKeepsItsOwnMatches) {
    RegexMatcher source;
    ASSERT_TRUE(source.Create("(\\d)", "1 2"));
    RegexMatcher copy = source.Copy();
    ASSERT_TRUE(source.Create("x", "y"));
    EXPECT_EQ(copy.MatchCount(), 2);
    EXPECT_EQ(copy.SubmatchText(2, 1), "2");
    EXPECT_EQ(copy.PatternText(), "(\\d)");
    EXPECT_EQ(source.MatchCount(), 0);
}

TEST(RegexMatcherTest, PositionIsTheByteOffset) {
    RegexMatcher m;
    int position = -100;
    ASSERT_TRUE(m.Create("abc", "xxabc"));
    EXPECT_EQ(m.MatchText(1, &position), "abc");
    EXPECT_EQ(position, 2);
    ASSERT_TRUE(m.Create("c", "ab\xd6\xd0" "c"));
    EXPECT_EQ(m.MatchText(1, &position), "c");
    EXPECT_EQ(position, 4);
    ASSERT_TRUE(m.Create("中(c)"_cp, "ab\xd6\xd0" "c"));
    EXPECT_EQ(m.SubmatchText(1, 1, &position), "c");
    EXPECT_EQ(position, 4);  // searched from the whole match's index
    EXPECT_EQ(m.MatchText(5, &position), "");
    EXPECT_EQ(position, 0);  // empty text found at the first byte
}

TEST(RegexMatcherTest, ReplaceUsesGroups) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create("(\\d+)", "a1b22"));
    EXPECT_EQ(m.Replace("<$1>"), "a<1>b<22>");
    ASSERT_TRUE(m.Create("(\\d+)", "a1b22", false, true, false));
    EXPECT_EQ(m.Replace("#"), "a#b22");
    ASSERT_TRUE(m.Create("中"_cp, "中文"_cp));
    EXPECT_EQ(m.Replace("英"_cp), "英文"_cp);
}

TEST(RegexMatcherTest, InvalidBytesInSubjectDoNotBreakMatching) {
    RegexMatcher m;
    ASSERT_TRUE(m.Create("a(.)0c", "\xff" "a\x81" "0c\x81"));
    EXPECT_EQ(m.MatchCount(), 1);
    EXPECT_EQ(m.SubmatchText(1, 1), "?");
}

TEST(RegexMatcherTest, CatastrophicPatternEndsWithoutHanging) {
    RegexMatcher m;
    const Text subject(40, 'a');
    EXPECT_TRUE(m.Create("(a+)+b", subject));
    EXPECT_EQ(m.MatchCount(), 0);
}

TEST(RegexMatcherTest, MatchersRunOnManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> counts(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &counts] {
            Text page;
            for (int i = 0; i < 200; ++i) page += "<a href=\"" + std::to_string(i) + "\">";
            for (int round = 0; round < 20; ++round) {
                RegexMatcher m;
                m.Create("href=\"(.*?)\"", page);
                counts[t] += m.MatchCount();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int count : counts) EXPECT_EQ(count, 200 * 20);
}

}  // namespace
}  // namespace trevolin
