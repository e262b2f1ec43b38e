#include "web/Cookies.h"

#include <gtest/gtest.h>

namespace trevolin {
namespace {

struct MergeCase {
    const char* name;
    Text old, incoming;
    Text merged, incomingAfter;
};

class MergeCookiesTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookiesTest, Merges) {
    const MergeCase& c = GetParam();
    Text old = c.old;
    Text incoming = c.incoming;
    const Text returned = MergeCookies(old, incoming);
    EXPECT_EQ(old, c.merged);
    EXPECT_EQ(returned, c.merged);
    EXPECT_EQ(incoming, c.incomingAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCookiesTest,
    ::testing::Values(
        MergeCase{"replace_and_add", "a=1; b=2", "b=3; c=4", "a=1;b=3;c=4;", "b=3;c=4"},
        MergeCase{"into_empty", "", "x=1", "x=1;", "x=1"},
        MergeCase{"nothing_new_keeps_form", "a=1; b=2", "", "a=1;b=2", ""},
        MergeCase{"deleted_removes", "a=1;b=2", "a=deleted", "b=2;", "a=deleted"},
        MergeCase{"empty_value_removes", "a=1;b=2", "a=", "b=2;", "a="},
        MergeCase{"no_equals_adds_nothing", "", "secure", "", "secure"},
        MergeCase{"value_keeps_later_equals", "", "t=a=b", "t=a=b;", "t=a=b"},
        MergeCase{"later_duplicate_wins", "", "a=1;a=2", "a=2;", "a=1;a=2"},
        MergeCase{"only_first_old_pair_changes", "a=1;a=2", "a=3", "a=3;a=2;", "a=3"},
        MergeCase{"names_are_case_sensitive", "A=1", "a=2", "A=1;a=2;", "a=2"},
        MergeCase{"blanks_removed_inside", "", "n=John Smith", "n=JohnSmith;", "n=JohnSmith"},
        MergeCase{"empty_pieces_dropped", ";;a=1;;", "b=2", "a=1;b=2;", "b=2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CookiePairTest, NameAndValue) {
    EXPECT_EQ(CookieName(" sid =7"), "sid");
    EXPECT_EQ(CookieValue(" sid =7 "), "7 ");
    EXPECT_EQ(CookieName("flag"), "flag");
    EXPECT_EQ(CookieValue("flag"), "");
    EXPECT_EQ(CookieValue("a=b=c"), "b=c");
    EXPECT_EQ(CookieValue("a="), "");
}

}  // namespace
}  // namespace trevolin
