#include "site/RequestLog.h"

#include <gtest/gtest.h>

#include <thread>

namespace trevolin {
namespace {

TEST(RequestLogTest, KeepsTheNewestInOrder) {
    site::RequestLog log(3);
    for (const char* target : {"/a", "/b", "/c", "/d", "/e"}) log.Add(target);
    EXPECT_EQ(log.Targets(), (std::vector<std::string>{"/c", "/d", "/e"}));
    log.Clear();
    EXPECT_TRUE(log.Targets().empty());
    log.Add("/f");
    EXPECT_EQ(log.Targets(), std::vector<std::string>{"/f"});
}

TEST(RequestLogTest, WritersAndAReaderAtOnce) {
    site::RequestLog log(100);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&log, w] {
            for (int i = 0; i < 2000; ++i) log.Add("/" + std::to_string(w) + "/" + std::to_string(i));
        });
    }
    std::size_t largest = 0;
    for (int i = 0; i < 200; ++i) largest = std::max(largest, log.Targets().size());
    for (std::thread& writer : writers) writer.join();
    EXPECT_LE(largest, 100u);
    EXPECT_EQ(log.Targets().size(), 100u);
}

}  // namespace
}  // namespace trevolin
