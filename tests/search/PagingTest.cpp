#include "search/Paging.h"

#include <gtest/gtest.h>

#include "text/CodePage.h"

namespace trevolin {
namespace {

const Text kRoot = "http://site.test/";

TEST(PercentEncodeTest, KeywordsSearchForWhatWasTyped) {
    const struct {
        Text keyword;
        Text encoded;
    } cases[] = {
        {"abc", "abc"},
        {"C++", "C%2B%2B"},
        {"a&b", "a%26b"},
        {"C#", "C%23"},
        {"C语言 入门"_cp, "C%D3%EF%D1%D4%20%C8%EB%C3%C5"},
        {"a-b.c_d~e", "a-b.c_d~e"},
        {"100%", "100%25"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentEncodeKeyword(c.keyword), c.encoded) << c.keyword;
}

// One walk of clicks, each with the URL it asks for and the page it shows
// once its load has finished.
TEST(PagingTest, WalkOfClicks) {
    enum class Click { Search, Next, Jump };
    const struct {
        Click click;
        Text keyword;
        Text pageBox;
        std::optional<Text> url;  // empty: refused, nothing loaded
        int page;                 // the page shown afterwards
    } steps[] = {
        {Click::Next, "abc", "", std::nullopt, 0},
        {Click::Jump, "abc", "", std::nullopt, 0},
        {Click::Search, "abc", "", "search.asp?wd=abc", 1},
        {Click::Next, "abc", "", "search.asp?r=0&wd=abc&p=&page=1", 2},
        {Click::Next, "abc", "", "search.asp?r=0&wd=abc&p=&page=2", 3},
        {Click::Jump, "abc", "5", "search.asp?r=0&wd=abc&p=&page=4", 5},
        {Click::Next, "abc", "5", "search.asp?r=0&wd=abc&p=&page=5", 6},
        {Click::Search, "xyz", "5", "search.asp?r=0&wd=xyz", 1},
        {Click::Next, "xyz", "", "search.asp?r=0&wd=xyz&p=&page=1", 2},
        {Click::Jump, "xyz", "0", std::nullopt, 2},
        {Click::Jump, "xyz", "-2", std::nullopt, 2},
        {Click::Jump, "xyz", "abc", std::nullopt, 2},
        {Click::Jump, "xyz", "1", "search.asp?r=0&wd=xyz&p=&page=0", 1},
        {Click::Jump, "xyz", "３"_cp, "search.asp?r=0&wd=xyz&p=&page=2", 3},
        {Click::Next, "C++", "", "search.asp?r=0&wd=C%2B%2B&p=&page=3", 4},
        {Click::Jump, "x", "2147483647", "search.asp?r=0&wd=x&p=&page=2147483646", 2147483647},
        {Click::Next, "x", "", "search.asp?r=0&wd=x&p=&page=2147483646", 2147483647},
    };
    Paging paging(kRoot);
    EXPECT_EQ(paging.SearchUrlPrefix(), kRoot + "search.asp?wd=");
    int n = 0;
    for (const auto& step : steps) {
        std::optional<PageRequest> request;
        switch (step.click) {
            case Click::Search: request = paging.Search(step.keyword); break;
            case Click::Next: request = paging.NextPage(step.keyword); break;
            case Click::Jump: request = paging.Jump(step.keyword, step.pageBox); break;
        }
        ++n;
        ASSERT_EQ(request.has_value(), step.url.has_value()) << "step " << n;
        if (request) {
            EXPECT_EQ(request->url, kRoot + *step.url) << "step " << n;
            EXPECT_EQ(request->page, step.page) << "step " << n;
            paging.Shown(request->page);
        }
        EXPECT_EQ(paging.ShownPage(), step.page) << "step " << n;
    }
}

TEST(PagingTest, JumpBeforeAnyNextPageUsesTheFirstPrefix) {
    Paging paging(kRoot);
    const auto request = paging.Jump("abc", "3");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, kRoot + "search.asp?wd=abc&p=&page=2");
    // A jump is something to go on from.
    const auto next = paging.NextPage("abc");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->url, kRoot + "search.asp?r=0&wd=abc&p=&page=3");
    EXPECT_EQ(next->page, 4);
}

// Next page goes on from the page shown, not from one still loading: two
// quick clicks both ask for page 2, and the newer of them shows it.
TEST(PagingTest, NextPageGoesOnFromThePageShown) {
    Paging paging(kRoot);
    paging.Shown(paging.Search("abc").page);
    const auto first = paging.NextPage("abc");
    const auto second = paging.NextPage("abc");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->page, 2);
    EXPECT_EQ(second->page, 2);
    EXPECT_EQ(second->url, kRoot + "search.asp?r=0&wd=abc&p=&page=1");
    EXPECT_EQ(paging.ShownPage(), 1);

    // Before the first page is in, next page goes on from the page asked for.
    Paging fresh(kRoot);
    (void)fresh.Jump("abc", "4");
    const auto next = fresh.NextPage("abc");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->page, 5);
}

// Another site (saved in 设置) takes the next request; the paging goes on
// from the page shown, in the URL form it had come to.
TEST(PagingTest, AnotherSiteKeepsThePagingState) {
    const Text other = "https://other.example/mirror/";
    Paging paging(kRoot);
    paging.SetSiteRoot(other);
    EXPECT_EQ(paging.Search("abc").url, other + "search.asp?wd=abc");

    Paging paged(kRoot);
    paged.Shown(paged.Search("abc").page);
    paged.Shown(paged.NextPage("abc")->page);
    paged.SetSiteRoot(other);
    const auto next = paged.NextPage("abc");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->url, other + "search.asp?r=0&wd=abc&p=&page=2");
    EXPECT_EQ(next->page, 3);
    EXPECT_EQ(paged.Search("abc").url, other + "search.asp?r=0&wd=abc");
}

}  // namespace
}  // namespace trevolin
