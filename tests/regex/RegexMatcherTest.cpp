#include "regex/RegexMatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "regex/RegexTesting.h"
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
    // A case-sensitive pattern's position is searched ignoring case, from
    // the character index read as a byte offset: here it lands on "aBC".
    ASSERT_TRUE(m.Create("ABC", "中中中 aBCABC"_cp, true));
    ASSERT_EQ(m.MatchCount(), 1);
    EXPECT_EQ(m.MatchText(1, &position), "ABC");
    EXPECT_EQ(position, 7);
    // Ignoring case in the pattern, the search compares exactly.
    ASSERT_TRUE(m.Create("abc", "中中中 aBCAbc"_cp));
    ASSERT_EQ(m.MatchCount(), 2);
    EXPECT_EQ(m.MatchText(2, &position), "Abc");
    EXPECT_EQ(position, 10);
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

// Turns the JIT off for one test.
class InterpreterOnly {
public:
    InterpreterOnly() { regex_detail::SetJitEnabled(false); }
    ~InterpreterOnly() { regex_detail::SetJitEnabled(true); }
    InterpreterOnly(const InterpreterOnly&) = delete;
    InterpreterOnly& operator=(const InterpreterOnly&) = delete;
};

const Text kTitlePattern = "target=\"_blank\">(.*?)</a>&nbsp;&nbsp;";

// A 128 KB single line where every start of the title pattern scans to the
// end of the line without finding its end: unbounded, the interpreter takes
// seconds (quadratic); bounded, it gives up at the first start.
TEST(RegexMatcherTest, InterpreterIsBoundedOnALongSingleLine) {
    const InterpreterOnly noJit;
    Text line;
    while (line.size() < (128u << 10)) line += "<a href=\"m/1.html\" target=\"_blank\">name</a>&nbsp;";
    RegexMatcher m;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(m.Create(kTitlePattern, line));
    EXPECT_EQ(m.MatchCount(), 0);
    // Not a speed figure: far beyond the bounded work, far below the unbounded.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

// The bounds leave real pages alone: rows written on one long line give the
// same matches with the JIT and without it.
TEST(RegexMatcherTest, InterpreterFindsWhatTheJitFinds) {
    Text line;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        line += "<tr height=\"25\"><td><a href=\"file/" + n + ".html\" target=\"_blank\">资源 "_cp + n +
                "</a>&nbsp;&nbsp;</td><td><a href=\"m/" + n + ".html\" target=\"_blank\">会员</a></td></tr>"_cp;
    }
    line += std::string(300, 'x') + "<a target=\"_blank\">" + std::string(3000, 'y');
    RegexMatcher withJit;
    ASSERT_TRUE(withJit.Create(kTitlePattern, line));
    ASSERT_EQ(withJit.MatchCount(), 1000);
    const InterpreterOnly noJit;
    RegexMatcher interpreted;
    ASSERT_TRUE(interpreted.Create(kTitlePattern, line));
    ASSERT_EQ(interpreted.MatchCount(), 1000);
    for (int i = 1; i <= 1000; i += 111) {
        EXPECT_EQ(interpreted.SubmatchText(i, 1), withJit.SubmatchText(i, 1)) << i;
    }
    // On one line, each match after the first runs from a member link to the
    // next title; the last one ends at the last title.
    const Text last = interpreted.SubmatchText(1000, 1);
    EXPECT_EQ(last.substr(last.size() - 8), "资源 999"_cp);
}

TEST(RegexMatcherTest, StopCheckEndsMatchingBetweenMatches) {
    for (const bool jit : {true, false}) {
        regex_detail::SetJitEnabled(jit);
        int asked = 0;
        RegexMatcher m;
        m.SetStopCheck([&asked] { return ++asked > 3; });
        ASSERT_TRUE(m.Create("a(.)", "a1a2a3a4a5a6"));
        EXPECT_EQ(m.MatchCount(), 3) << jit;
        EXPECT_EQ(m.SubmatchText(3, 1), "3") << jit;
        EXPECT_TRUE(m.Stopped()) << jit;
        m.SetStopCheck(nullptr);
        ASSERT_TRUE(m.Create("a(.)", "a1a2a3a4a5a6"));
        EXPECT_EQ(m.MatchCount(), 6) << jit;
        EXPECT_FALSE(m.Stopped()) << jit;
    }
    regex_detail::SetJitEnabled(true);
}

// A large page is widened in slices; characters across the slice edges,
// stray lead bytes and long runs without ASCII come out as from one pass.
TEST(RegexMatcherTest, LargeSubjectIsWidenedAsAWhole) {
    Text page;
    unsigned seed = 12345;
    const Text pieces[] = {"中文"_cp, "<a href=\"x\">", "\x81", "\x81\x40", "\xa1\xa4", "\xff", "?", " ", "\n",
                           "\xd6\xd0\xce\xc4"};
    while (page.size() < (9u << 20)) {
        seed = seed * 1103515245 + 12345;
        const Text& piece = pieces[(seed >> 16) % std::size(pieces)];
        // Now and then a long run of Chinese with no byte below 0x40.
        if ((seed >> 8) % 5000 == 0) {
            for (int i = 0; i < 300000; ++i) page += "\xd6\xd0";
        }
        page += piece;
    }
    const RegexMatcher::Subject subject = RegexMatcher::PrepareSubject(page);
    EXPECT_TRUE(*subject == Cp936ToUtf16(page));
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
