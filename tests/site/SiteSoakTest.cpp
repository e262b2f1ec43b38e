// 100,000 requests on kept-alive connections: the site's memory must not grow
// with the number of requests served.

#include <httplib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "site/SampleSite.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TREVOLIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TREVOLIN_SANITIZED 1
#endif
#endif

namespace trevolin {
namespace {

long RssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Every kind of page, with keywords and targets that keep changing.
std::string Target(int i) {
    switch (i % 5) {
        case 0: return "/search.asp?wd=k" + std::to_string(i) + "&page=" + std::to_string(i % 4);
        case 1: return "/file/" + std::to_string(i) + "-3.html";
        case 2: return "/member/" + std::to_string(i % 13) + ".html";
        case 3: return "/s/" + std::to_string(i);
        default: return "/missing/" + std::to_string(i);
    }
}

// Returns how many requests failed.
int Serve(httplib::Client& client, int first, int count) {
    // The client's own header: the pages go out as they are, not compressed.
    const httplib::Headers headers = {{"Accept-Encoding", "gbk, GB2312"}};
    int failed = 0;
    for (int i = first; i < first + count; ++i) {
        const httplib::Result result = client.Get(Target(i).c_str(), headers);
        const int expected = i % 5 == 4 ? 404 : 200;
        if (!result || result->status != expected || result->body.empty()) ++failed;
    }
    return failed;
}

TEST(SiteSoakTest, MemoryStaysFlatOver100000Requests) {
#ifdef TREVOLIN_SANITIZED
    GTEST_SKIP() << "the sanitizers' quarantine, not the site, decides RSS here";
#endif
    site::SampleSite site;
    ASSERT_TRUE(site.ok());
    httplib::Client client("127.0.0.1", site.port());
    client.set_keep_alive(true);

    // The warm-up fills the request log and the allocator's free lists.
    ASSERT_EQ(Serve(client, 0, 5000), 0);
    const long before = RssKb();
    ASSERT_EQ(Serve(client, 5000, 100000), 0);
    const long after = RssKb();
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 2048) << "RSS " << before << " kB -> " << after << " kB";
    EXPECT_EQ(site.RequestedTargets().size(), site::SampleSite::kLoggedTargets);
}

}  // namespace
}  // namespace trevolin
