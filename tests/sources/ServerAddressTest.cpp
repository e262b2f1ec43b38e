#include <gtest/gtest.h>

#include <vector>

#include "sources/SearchServer.h"

namespace trevolin {
namespace {

TEST(ServerAddressTest, Table) {
    struct Case {
        const char* url;
        const char* base;  // null: refused
        const char* user;
        const char* password;
    };
    const std::vector<Case> cases{
        {"http://127.0.0.1:8888", "http://127.0.0.1:8888/", "", ""},
        {"http://so.example/", "http://so.example/", "", ""},
        {"HTTPS://So.Example:443/pansou", "https://So.Example:443/pansou/", "", ""},
        {"http://so.example/a/b/", "http://so.example/a/b/", "", ""},
        {"http://admin:s%3Acret%40x@so.example:8080/api-base/", "http://so.example:8080/api-base/",
         "admin", "s:cret@x"},
        {"http://%E7%94%A8%E6%88%B7:%20pw@so.example/", "http://so.example/", "用户", " pw"},
        {"http://user@so.example/", "http://so.example/", "user", ""},
        {"http://[::1]:9000/", "http://[::1]:9000/", "", ""},
        {"http://so.example/#top", "http://so.example/", "", ""},
        {"ftp://so.example/", nullptr, "", ""},
        {"file:///etc/passwd", nullptr, "", ""},
        {"so.example:8888", nullptr, "", ""},
        {"javascript:alert(1)", nullptr, "", ""},
        {"http://", nullptr, "", ""},
        {"http://so.example:99999/", nullptr, "", ""},
        {"http://so.example:port/", nullptr, "", ""},
        {"http://so.example/?x=1", nullptr, "", ""},
        {"", nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string why;
        const std::optional<ServerAddress> address = ParseServerAddress(c.url, &why);
        ASSERT_EQ(address.has_value(), c.base != nullptr) << why;
        if (!address) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(address->base, c.base);
        EXPECT_EQ(address->user, c.user);
        EXPECT_EQ(address->password, c.password);
    }
}

TEST(ServerAddressTest, NameNeverShowsThePassword) {
    const std::optional<ServerAddress> address =
        ParseServerAddress("http://admin:hunter2@so.example:8080/", nullptr);
    ASSERT_TRUE(address);
    const SearchServer server(*address);
    EXPECT_EQ(server.Name(), "http://so.example:8080/");
    const SourceAbilities abilities = server.Abilities();
    EXPECT_FALSE(abilities.pages || abilities.detailPages || abilities.memberPages);
}

}  // namespace
}  // namespace trevolin
