// Which proxy a URL goes through: no_proxy matching, the variable each scheme
// reads, and the command line's proxy over the environment.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/LoopbackServer.h"
#include "web/ProxyChoice.h"
#include "web/WebAccess.h"

using namespace trevolin;

namespace {

// One row of the no_proxy table: the no_proxy value, the host being checked, and whether
// NoProxyMatches should exempt that host from the proxy.
struct NoProxyCase {
    const char* noProxy;
    const char* host;
    bool exempt;
};

const NoProxyCase kNoProxyCases[] = {
    {"example.com", "example.com", true},
    {"example.com", "www.example.com", true},  // a domain covers its names
    {"example.com", "notexample.com", false},  // but not a longer name that ends alike
    {"example.com", "example.com.org", false},
    {".example.com", "www.example.com", true},  // a leading dot changes nothing
    {".example.com", "example.com", true},
    {"EXAMPLE.com", "www.Example.COM", true},  // names in any case
    {"example.com", "example.com.", true},     // a closing dot on the host
    {"*", "anything.test", true},
    {"*", "10.1.2.3", true},
    {"*.example.com", "www.example.com", false},  // "*" is only a wildcard alone
    {"", "example.com", false},
    {"a.test, b.test ,example.com", "example.com", true},  // commas and blanks separate
    {"a.test b.test", "b.test", true},
    {"a.test,,", "example.com", false},
    {"localhost:8080", "localhost", false},  // an entry is a name, never a name and port
    {"127.0.0.1", "127.0.0.1", true},
    {"127.0.0.1", "127.0.0.10", false},
    {"0.0.1", "127.0.0.1", false},  // addresses are never matched as domains
    {"127.0.0.0/8", "127.9.9.9", true},
    {"127.0.0.0/8", "128.0.0.1", false},
    {"192.168.1.0/24", "192.168.1.77", true},
    {"192.168.1.0/24", "192.168.2.1", false},
    {"10.0.0.0/33", "10.0.0.1", false},  // more bits than the address has
    {"::1", "::1", true},
    {"::1", "127.0.0.1", false},
    {"fd00::/8", "fd12:3456::1", true},
    {"fd00::/8", "fe80::1", false},
    {"localhost", "127.0.0.1", false},  // a name never matches an address
};

// Empty fixture; it exists only so TEST_P can hand each NoProxyCase to the test through GetParam.
class NoProxyTest : public ::testing::TestWithParam<NoProxyCase> {};

TEST_P(NoProxyTest, MatchesAsCurlDoes) {
    const NoProxyCase& c = GetParam();
    // The streamed text names the failing row, because the table's instances are numbered rather
    // than named.
    EXPECT_EQ(NoProxyMatches(c.noProxy, c.host), c.exempt)
        << "no_proxy=" << c.noProxy << " host=" << c.host;
}

// One test per row of kNoProxyCases, in table order, named Table/NoProxyTest.MatchesAsCurlDoes/N.
INSTANTIATE_TEST_SUITE_P(Table, NoProxyTest, ::testing::ValuesIn(kNoProxyCases));

// One ProxyFor case: name becomes the instance's name suffix and must stay a unique gtest
// identifier; proxy is the expected result, with "" meaning the URL is fetched without a proxy.
struct ProxyForCase {
    const char* name;
    ProxyChoice choice;
    const char* url;
    const char* proxy;
};

// A choice with no fixed proxy and the environment marked as read, so only the environment's
// variables decide; EnvironmentUnreadIsDirect turns the second field off and expects a direct
// fetch.
ProxyChoice FromEnvironment(ProxyEnvironment environment) {
    return ProxyChoice{{}, true, std::move(environment)};
}

// Every scheme's variable is set and no_proxy is left out; httpProxy carries a scheme and a
// trailing slash, which the expected results show removed ("web:3128").
const ProxyEnvironment kAll{.httpProxy = "http://web:3128/",
                            .httpsProxy = "secure:3129",
                            .allProxy = "every:8080",
                            .noProxy = {}};

std::vector<ProxyForCase> ProxyForCases() {
    return {
        {"NoChoiceIsDirect", ProxyChoice{}, "http://example.com/", ""},
        {"EnvironmentUnreadIsDirect", ProxyChoice{{}, false, kAll}, "http://example.com/", ""},
        {"HttpReadsHttpProxy", FromEnvironment(kAll), "http://example.com/x?y", "web:3128"},
        {"HttpsReadsHttpsProxy", FromEnvironment(kAll), "https://example.com/", "secure:3129"},
        {"SchemeInAnyCase", FromEnvironment(kAll), "HTTPS://example.com/", "secure:3129"},
        {"AllProxyWhenNoneForTheScheme", FromEnvironment({.allProxy = "every:8080"}),
         "https://example.com/", "every:8080"},
        {"SetButEmptyStopsTheSearch", FromEnvironment({.httpProxy = "", .allProxy = "every:8080"}),
         "http://example.com/", ""},
        {"NoProxyExemptsTheHost",
         FromEnvironment({.httpProxy = "web:3128", .noProxy = "example.com"}),
         "http://www.example.com:8080/page", ""},
        {"NoProxyForAnotherHost",
         FromEnvironment({.httpProxy = "web:3128", .noProxy = "example.org"}),
         "http://www.example.com/", "web:3128"},
        {"NoProxyForAnIpv6Host", FromEnvironment({.httpProxy = "web:3128", .noProxy = "::1"}),
         "http://[::1]:8930/", ""},
        {"CredentialsStay", FromEnvironment({.httpsProxy = "HTTP://user:pw@secure:3129"}),
         "https://example.com/", "user:pw@secure:3129"},
        {"OtherSchemeFailsAtTheProxy", FromEnvironment({.allProxy = "socks5://sock:1080"}),
         "http://example.com/", "socks5://sock:1080"},
        {"FixedWinsOverEnvironment", ProxyChoice{"given:9000", true, kAll}, "https://example.com/",
         "given:9000"},
        {"FixedIgnoresNoProxy", ProxyChoice{"given:9000", true, {.noProxy = "*"}},
         "http://example.com/", "given:9000"},
        {"PathBytesDoNotMatter", FromEnvironment(kAll),
         "http://example.com/\xC3\xFB \xB3\xC6?a=\xB4\xF3", "web:3128"},
    };
}

// Empty fixture; its cases come from ProxyForCases.
class ProxyForTest : public ::testing::TestWithParam<ProxyForCase> {};

TEST_P(ProxyForTest, ChoosesPerUrl) {
    const ProxyForCase& c = GetParam();
    // An empty expected proxy means the URL is fetched directly.
    EXPECT_EQ(ProxyFor(c.choice, c.url), c.proxy);
}

// The lambda names each instance after its case, for example
// Table/ProxyForTest.ChoosesPerUrl/HttpReadsHttpProxy.
INSTANTIATE_TEST_SUITE_P(Table, ProxyForTest, ::testing::ValuesIn(ProxyForCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Only lower-case http_proxy counts; the other variables in either case,
// the lower-case one first.
TEST(ProxyEnvironmentTest, ReadsTheVariablesCurlReads) {
    // Both spellings of each variable are cleared before and after Read, so values left by the
    // shell or by other tests cannot reach the result or later tests.
    const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    for (const char* name : names) unsetenv(name);
    setenv("HTTP_PROXY", "upper:1", 1);
    setenv("HTTPS_PROXY", "upper:2", 1);
    setenv("all_proxy", "lower:3", 1);
    setenv("ALL_PROXY", "upper:3", 1);
    setenv("NO_PROXY", "upper.test", 1);
    // The fields are checked only after the variables are cleared again, so Read must keep the
    // values it read.
    const ProxyEnvironment environment = ProxyEnvironment::Read();
    for (const char* name : names) unsetenv(name);

    // HTTP_PROXY is set but ignored, so httpProxy stays unset rather than holding an empty text.
    EXPECT_EQ(environment.httpProxy, std::nullopt);
    EXPECT_EQ(environment.httpsProxy, "upper:2");
    // With both all_proxy and ALL_PROXY set, the lower-case value wins.
    EXPECT_EQ(environment.allProxy, "lower:3");
    EXPECT_EQ(environment.noProxy, "upper.test");
}

// The choice is made above the request routine; curl's own reading of the
// environment must not undo it.
TEST(ProxyArgumentTest, NoProxyInTheEnvironmentDoesNotBypassAGivenProxy) {
    // The loopback server plays the proxy and answers any request with a 200 whose body shows the
    // request came through it.
    trevolin::testing::LoopbackServer proxy([](const trevolin::testing::RecordedRequest&) {
        using namespace trevolin::testing;
        return Script{Step::Send(RawResponse(200, "OK", "via proxy"))};
    });
    ASSERT_TRUE(proxy.ok());
    // no_proxy="*" would exempt every host if it were honoured; the proxy given in the arguments
    // must still be used.
    setenv("no_proxy", "*", 1);
    WebAccessArgs args{.Proxy = "127.0.0.1:" + std::to_string(proxy.port())};
    // The host ends in .invalid and cannot resolve, so the page can only arrive through the proxy.
    const Text page = WebAccess("http://share.example.invalid/", args);
    // Cleared before the assertions, so a failing check cannot leave the variable set for later
    // tests.
    unsetenv("no_proxy");
    EXPECT_EQ(page, "via proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // The absolute-form target shows that the request reached the server as a proxy request.
    EXPECT_EQ(proxy.Requests()[0].target, "http://share.example.invalid/");
}

}  // namespace
