#include "sources/ServerKeys.h"

#include <gtest/gtest.h>

#include <vector>

namespace trevolin {
namespace {

TEST(ServerKeysTest, BothWays) {
    struct Case {
        const char* serverKey;
        const char* cloudId;
        bool back;  // whether the id asks for the same key again
    };
    const std::vector<Case> cases{
        {"baidu", "baidu", true},   {"aliyun", "aliyun", true}, {"quark", "quark", true},
        {"tianyi", "tianyi", true}, {"uc", "uc", true},         {"mobile", "139", true},
        {"115", "115", true},       {"pikpak", "pikpak", true}, {"xunlei", "xunlei", true},
        {"123", "123pan", true},    {"magnet", "magnet", true}, {"ed2k", "ed2k", true},
        {"others", "other", false}, {"guangya", "other", false}, {"", "other", false},
        {"Baidu", "other", false},  {"139", "other", false},    {"123pan", "other", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverKey);
        EXPECT_EQ(CloudIdOfServerKey(c.serverKey), c.cloudId);
        if (c.back) {
            EXPECT_EQ(ServerKeyOfCloudId(c.cloudId), c.serverKey);
        }
    }
    // Ids with no key to send.
    for (const char* id : {"other", "guangya", "mobile", "123", ""}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ServerKeyOfCloudId(id), "");
    }
}

}  // namespace
}  // namespace trevolin
