// The one stand-in for the HTTP layer: it passes every call to the real libcurl
// layer except the one told to fail, so each numbered error path is reached.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"
#include "text/CodePage.h"
#include "web/HttpLayer.h"
#include "web/WebAccess.h"

namespace trevolin {
namespace {

using testing::HttpResponse;
using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::Script;
using testing::Step;

class FaultyLayer final : public HttpLayer {
public:
    explicit FaultyLayer(std::string failAt) : real_(MakeCurlHttpLayer(nullptr)), failAt_(std::move(failAt)) {}

    std::vector<std::string> calls;
    // What the routine handed over.
    Text proxy;
    int timeoutMs = 0;
    Text method;
    Text objectPath;

    bool CheckPlatform() override { return Call("CheckPlatform") && real_->CheckPlatform(); }
    bool CrackUrl(const Text& url, UrlParts& parts) override {
        return Call("CrackUrl") && real_->CrackUrl(url, parts);
    }
    bool OpenSession(const Text& proxyString) override {
        proxy = proxyString;
        return Call("OpenSession") && real_->OpenSession(proxyString);
    }
    bool Connect(const Text& host, std::uint16_t port) override {
        return Call("Connect") && real_->Connect(host, port);
    }
    bool OpenRequest(const Text& methodName, const Text& path, bool secure) override {
        method = methodName;
        objectPath = path;
        return Call("OpenRequest") && real_->OpenRequest(methodName, path, secure);
    }
    bool SetTimeouts(int ms) override {
        timeoutMs = ms;
        return Call("SetTimeouts") && real_->SetTimeouts(ms);
    }
    bool SetCredentials(CredentialTarget target, const Text& user, const Text& password) override {
        const char* name = target == CredentialTarget::Server ? "SetCredentials:Server" : "SetCredentials:Proxy";
        return Call(name) && real_->SetCredentials(target, user, password);
    }
    bool DisableFeature(LayerFeature feature) override {
        const char* name = feature == LayerFeature::AutomaticCookies ? "Disable:Cookies" : "Disable:Redirects";
        return Call(name) && real_->DisableFeature(feature);
    }
    bool EnableFeature(LayerFeature feature) override {
        return Call("Enable:Revocation") && real_->EnableFeature(feature);
    }
    bool AddRequestHeaders(const Text& block) override {
        return Call("AddRequestHeaders") && real_->AddRequestHeaders(block);
    }
    bool SendRequest(const Bytes& body) override { return Call("SendRequest") && real_->SendRequest(body); }
    bool ReceiveResponse() override { return Call("ReceiveResponse") && real_->ReceiveResponse(); }
    bool QueryDataAvailable(std::uint32_t& available) override {
        return Call("QueryDataAvailable") && real_->QueryDataAvailable(available);
    }
    bool ReadData(char* buffer, std::uint32_t size, std::uint32_t& read) override {
        // "ReadData" fails the second read, after the first one delivered.
        ++reads_;
        if (failAt_ == "ReadData" && reads_ == 2) return Call("ReadData"), false;
        calls.push_back("ReadData");
        return real_->ReadData(buffer, std::min<std::uint32_t>(size, 4), read);
    }
    bool QueryRawHeaders(Bytes& block) override {
        return Call("QueryRawHeaders") && real_->QueryRawHeaders(block);
    }
    void CloseRequest() override { calls.push_back("CloseRequest"); real_->CloseRequest(); }
    void CloseConnection() override { calls.push_back("CloseConnection"); real_->CloseConnection(); }
    void CloseSession() override { calls.push_back("CloseSession"); real_->CloseSession(); }
    [[nodiscard]] int StatusCode() const override { return real_->StatusCode(); }

private:
    bool Call(const std::string& name) {
        calls.push_back(name);
        return name != failAt_;
    }

    std::unique_ptr<HttpLayer> real_;
    std::string failAt_;
    int reads_ = 0;
};

struct FaultCase {
    const char* failAt;
    const char* errorText;  // UTF-8
};

class FaultInjectionTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultInjectionTest, EachFailureGivesItsNumberedTextAndClosesEverything) {
    LoopbackServer server([](const RecordedRequest&) { return Script{Step::Send(HttpResponse(200, "OK", "body"))}; });
    FaultyLayer layer(GetParam().failAt);
    WebAccessArgs args{.SendCookies = std::nullopt, .NoRedirect = true, .UserName = "u", .Password = "p",
                       .ProxyUser = "pu", .ProxyPassword = "pp"};
    args.ErrorText = "caller's";
    EXPECT_EQ(WebAccess(server.Url("/"), args, layer), "");
    EXPECT_EQ(args.ErrorText, Utf8ToCp936(GetParam().errorText));
    ASSERT_GE(layer.calls.size(), 3u);
    const std::vector<std::string> closing(layer.calls.end() - 3, layer.calls.end());
    EXPECT_EQ(closing, (std::vector<std::string>{"CloseRequest", "CloseConnection", "CloseSession"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultInjectionTest,
    ::testing::Values(FaultCase{"CheckPlatform", "700 当前系统不支持WinHttp服务!"},
                      FaultCase{"CrackUrl", "701 解析URL地址失败!"},
                      FaultCase{"OpenSession", "702 创建WinHttp会话失败!"},
                      FaultCase{"Connect", "703 创建WinHttp连接失败!"},
                      FaultCase{"OpenRequest", "704 创建WinHttp请求失败!"},
                      FaultCase{"SetTimeouts", "705 设置超时时间失败!"},
                      FaultCase{"SetCredentials:Server", "707 设置代理凭证失败!"},
                      FaultCase{"SetCredentials:Proxy", "707 设置代理凭证失败!"},
                      FaultCase{"Disable:Cookies", "708 禁止自动设置Cookies失败!"},
                      FaultCase{"Disable:Redirects", "709 重定向设置失败!"},
                      FaultCase{"AddRequestHeaders", "710 设置协议头失败!"},
                      FaultCase{"SendRequest", "711 发送请求失败!"},
                      FaultCase{"ReceiveResponse", "712 服务器未响应!"},
                      // No headers: the routine writes no ErrorText of its
                      // own, so the caller's text stays.
                      FaultCase{"QueryRawHeaders", "caller's"}),
    [](const auto& info) {
        std::string name = info.param.failAt;
        for (char& c : name) if (c == ':') c = '_';
        return name;
    });

TEST(FaultInjectionTest, ReadFailureKeepsWhatWasReadAndTheStatusWins) {
    LoopbackServer server([](const RecordedRequest&) { return Script{Step::Send(HttpResponse(200, "OK", "0123456789"))}; });
    FaultyLayer layer("ReadData");
    WebAccessArgs args;
    EXPECT_EQ(WebAccess(server.Url("/"), args, layer), "0123");
    EXPECT_EQ(args.ErrorText, "200 OK");
    EXPECT_EQ(args.ResponseBody, Bytes(std::string("0123")));
    EXPECT_TRUE(args.Truncated);
}

// What the routine hands the layer, stopped before anything is sent.
TEST(FaultInjectionTest, ArgumentsReachTheLayerAsTheRoutineDerivesThem) {
    const struct {
        const char* name;
        Text url;
        WebAccessArgs args;
        Text proxy;
        int timeoutMs;
        Text method;
        Text objectPath;
    } cases[] = {
        {"defaults", "http://h.test", {}, "", 30000, "GET", "/"},
        {"http_proxy_gets_prefix", "http://h.test/a.asp?x=1", {.Proxy = "10.0.0.1:80"}, "http=10.0.0.1:80",
         30000, "GET", "/a.asp?x=1"},
        {"https_proxy_unchanged", "https://h.test/", {.Proxy = "10.0.0.1:80"}, "10.0.0.1:80", 30000, "GET", "/"},
        {"timeout_seconds", "http://h.test/", {.TimeoutSeconds = 5}, "", 5000, "GET", "/"},
        {"zero_timeout", "http://h.test/", {.TimeoutSeconds = 0}, "", 30000, "GET", "/"},
        {"negative_timeout", "http://h.test/", {.TimeoutSeconds = -3}, "", 30000, "GET", "/"},
        {"huge_timeout_held_at_the_limit", "http://h.test/", {.TimeoutSeconds = 2147483647}, "", 2147483647,
         "GET", "/"},
        {"head", "http://h.test/x", {.Method = 2}, "", 30000, "HEAD", "/x"},
        {"unknown_method", "http://h.test/x", {.Method = 9}, "", 30000, "GET", "/x"},
    };
    for (const auto& c : cases) {
        FaultyLayer layer("SendRequest");
        WebAccessArgs args = c.args;
        (void)WebAccess(c.url, args, layer);
        EXPECT_EQ(layer.proxy, c.proxy) << c.name;
        EXPECT_EQ(layer.timeoutMs, c.timeoutMs) << c.name;
        EXPECT_EQ(layer.method, c.method) << c.name;
        EXPECT_EQ(layer.objectPath, c.objectPath) << c.name;
    }
}

TEST(FaultInjectionTest, CredentialsOnlyWhenBothHalvesAreGiven) {
    const struct {
        WebAccessArgs args;
        std::vector<std::string> expected;
    } cases[] = {
        {{.UserName = "u"}, {}},
        {{.UserName = "u", .Password = "p"}, {"SetCredentials:Server"}},
        {{.ProxyUser = "pu"}, {}},
        {{.UserName = "u", .Password = "p", .ProxyUser = "pu", .ProxyPassword = "pp"},
         {"SetCredentials:Server", "SetCredentials:Proxy"}},
    };
    for (const auto& c : cases) {
        FaultyLayer layer("SendRequest");
        WebAccessArgs args = c.args;
        (void)WebAccess("http://h.test/", args, layer);
        std::vector<std::string> credentials;
        for (const std::string& call : layer.calls) {
            if (call.rfind("SetCredentials", 0) == 0) credentials.push_back(call);
        }
        EXPECT_EQ(credentials, c.expected);
    }
}

TEST(FaultInjectionTest, SendCookiesSwitchesTheCookieOption) {
    LoopbackServer server([](const RecordedRequest&) { return Script{Step::Send(HttpResponse(200, "OK", ""))}; });
    FaultyLayer plain("");
    WebAccessArgs none;
    (void)WebAccess(server.Url("/"), none, plain);
    EXPECT_NE(std::find(plain.calls.begin(), plain.calls.end(), "Disable:Cookies"), plain.calls.end());
    FaultyLayer withCookies("Enable:Revocation");
    WebAccessArgs supplied{.SendCookies = Text("a=1")};
    EXPECT_EQ(WebAccess(server.Url("/"), supplied, withCookies), "");
    EXPECT_EQ(supplied.ErrorText, "708 禁止自动设置Cookies失败!"_cp);
}

}  // namespace
}  // namespace trevolin
