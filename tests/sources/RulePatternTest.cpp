#include "regex/RulePattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "regex/RegexTesting.h"
#include "sources/RowText.h"

namespace trevolin {
namespace {

using Clock = std::chrono::steady_clock;

TEST(RulePatternTest, GroupsAreFoundByNameAndMatchedEverywhere) {
    RulePattern::Compiled compiled =
        RulePattern::Compile("(?s)<a href=\"(?<link>[^\"]*)\">(?<title>.*?)</a>(?:<i>(?<code>\\w+)</i>)?");
    ASSERT_TRUE(compiled.pattern) << compiled.error;
    const RulePattern& pattern = *compiled.pattern;
    EXPECT_TRUE(pattern.HasGroup("title"));
    EXPECT_FALSE(pattern.HasGroup("time"));
    const std::u16string page = u"<a href=\"/1\">一\n二</a><i>ab12</i> <a href=\"/2\">三</a>";
    const RuleMatches matches = pattern.MatchAll(page);
    ASSERT_TRUE(matches.ok());
    ASSERT_EQ(matches.Count(), 2u);
    EXPECT_EQ(matches.Group(page, 0, pattern.GroupNumber("title")), u"一\n二");
    EXPECT_EQ(matches.Group(page, 0, pattern.GroupNumber("code")), u"ab12");
    EXPECT_EQ(matches.Group(page, 1, pattern.GroupNumber("link")), u"/2");
    EXPECT_EQ(matches.Group(page, 1, pattern.GroupNumber("code")), u"");
    EXPECT_EQ(pattern.MatchFirst(page).Count(), 1u);
}

TEST(RulePatternTest, NoFlagsAreAddedToWhatThePatternSays) {
    const std::u16string page = u"A\nb";
    EXPECT_EQ(RulePattern::Compile("a").pattern->MatchAll(page).Count(), 0u);
    EXPECT_EQ(RulePattern::Compile("(?i)a").pattern->MatchAll(page).Count(), 1u);
    EXPECT_EQ(RulePattern::Compile("A.b").pattern->MatchAll(page).Count(), 0u);
    EXPECT_EQ(RulePattern::Compile("(?s)A.b").pattern->MatchAll(page).Count(), 1u);
    // A leading option verb stays where PCRE2 wants it.
    EXPECT_TRUE(RulePattern::Compile("(*UCP)\\w+").pattern);
}

TEST(RulePatternTest, ACompileErrorSaysPcre2sWordsAndWhereInTheUtf8Text) {
    const RulePattern::Compiled compiled = RulePattern::Compile("标题(?<title>x");
    EXPECT_FALSE(compiled.pattern);
    EXPECT_EQ(compiled.error, "missing closing parenthesis");
    EXPECT_EQ(compiled.offset, std::string("标题(?<title>x").size());
}

struct Runaway {
    const char* what;
    std::string pattern;
    std::u16string page;
};

// Patterns that backtrack without end over a 1 MB page end with OverLimit,
// by JIT and by the interpreter alike, well within a second. Each page holds
// what the pattern requires, so PCRE2 cannot tell at once that it fails.
TEST(RulePatternTest, ARunawayPatternEndsOverLimitWithinASecond) {
    const std::u16string as(1 << 20, u'a');
    std::u16string anchors;
    while (anchors.size() < (1u << 20)) anchors += u"<a href=x>item</a> ";
    const Runaway cases[] = {
        {"nested repeat", "(a+)+$", as + u"b"},
        {"lazy group repeated", "(?s)(.*?)*x", as + u"x"},
        {"a scan from each of many starts", "(?s)<a(?<title>.*?)</b>", anchors},
    };
    for (const bool jit : {true, false}) {
        regex_detail::SetJitEnabled(jit);
        for (const Runaway& runaway : cases) {
            const RulePattern::Compiled compiled = RulePattern::Compile(runaway.pattern);
            ASSERT_TRUE(compiled.pattern) << runaway.what;
            const Clock::time_point start = Clock::now();
            const RuleMatches matches = compiled.pattern->MatchAll(runaway.page);
            const auto took = Clock::now() - start;
            EXPECT_EQ(matches.Ending(), RuleMatches::End::OverLimit) << runaway.what << " jit " << jit;
            EXPECT_LT(took, std::chrono::milliseconds(1000)) << runaway.what << " jit " << jit;
        }
    }
    regex_detail::SetJitEnabled(true);
}

TEST(RowTextTest, TitlesLoseTagsAndEntitiesAndExtraBlanks) {
    const struct {
        std::u16string html;
        std::string text;
    } cases[] = {
        {u"  <b>Ha</b>llo\n\t <i>世界</i> ", "Hallo 世界"},
        {u"Tom &amp; Jerry &lt;1&gt; &quot;x&quot; &#39;y&#39; &#x4E2D;&nbsp;文", "Tom & Jerry <1> \"x\" 'y' 中 文"},
        {u"一<br>二<p>三</p>", "一 二 三"},
        {u"&unknown; &#xZZ; &", "&unknown; &#xZZ; &"},
        {u"cut <span", "cut"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlainTextOfHtml(c.html), c.text);
}

TEST(RowTextTest, LinksResolveAgainstThePageAndKeepTheirOwnScheme) {
    const std::string base = "http://127.0.0.1:8080/list/s?q=1";
    const struct {
        std::string link;
        std::string resolved;
    } cases[] = {
        {"/d/1", "http://127.0.0.1:8080/d/1"},
        {"../d/2?a=1&b=2", "http://127.0.0.1:8080/d/2?a=1&b=2"},
        {"d/3", "http://127.0.0.1:8080/list/d/3"},
        {"//other.example/x", "http://other.example/x"},
        {"https://pan.example.com/s/中", "https://pan.example.com/s/%E4%B8%AD"},
        {"magnet:?xt=urn:btih:abc", "magnet:?xt=urn:btih:abc"},
        {"javascript:void(0)", "javascript:void(0)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveLink(base, c.link).value_or("none"), c.resolved) << c.link;
    EXPECT_FALSE(ResolveLink(base, "   "));
}

TEST(RowTextTest, DatesInTheFormsSitesWrite) {
    constexpr std::int64_t may1 = 1714521600000;  // 2024-05-01T00:00:00Z
    EXPECT_EQ(TimeMsOfDate("2024-05-01"), may1);
    EXPECT_EQ(TimeMsOfDate(" 2024/05/01 "), may1);
    EXPECT_EQ(TimeMsOfDate("2024-05-01 12:30"), may1 + (12 * 60 + 30) * 60000);
    EXPECT_EQ(TimeMsOfDate("2024-5-1 12:30:05"), may1 + (12 * 3600 + 30 * 60 + 5) * 1000);
    EXPECT_EQ(TimeMsOfDate("2024-05-01T08:00:00+08:00"), may1);
    EXPECT_EQ(TimeMsOfDate("2024-02-30"), 0);
    EXPECT_EQ(TimeMsOfDate("昨天"), 0);
    EXPECT_EQ(TimeMsOfDate("2024-05-01 午后"), 0);
}

}  // namespace
}  // namespace trevolin
