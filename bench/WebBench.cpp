// Fetching and re-decoding a 1 MB page, each beside its limit: one plain
// libcurl transfer of the same URL, and one iconv call over the same bytes.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <string>

#include "tests/support/LoopbackServer.h"
#include "text/Iconv.h"
#include "text/TextOps.h"
#include "web/CodePages.h"
#include "web/WebAccess.h"

namespace {

using namespace trevolin;
using testing::RawResponse;
using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::Script;
using testing::Step;

const std::string& MegabytePage() {
    static const std::string page = [] {
        std::string body = "<html><head><meta charset=gbk></head><body>";
        while (body.size() < (1u << 20)) body += "<tr height=\"25\"><td><a href=\"file/1.html\">x</a></td></tr>\n";
        return body;
    }();
    return page;
}

LoopbackServer& Server() {
    static LoopbackServer server([](const RecordedRequest&) {
        return Script{Step::Send(RawResponse(200, "OK", MegabytePage()))};
    });
    return server;
}

void Fetch(benchmark::State& state) {
    const std::string url = Server().Url("/page");
    for (auto _ : state) {
        const Text page = WebAccess(url);
        if (page.size() != MegabytePage().size()) state.SkipWithError("short page");
    }
}
BENCHMARK(Fetch)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void PlainCurlLimit(benchmark::State& state) {
    const std::string url = Server().Url("/page");
    for (auto _ : state) {
        CURL* easy = curl_easy_init();
        std::string body;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (body.size() != MegabytePage().size()) state.SkipWithError("short page");
    }
}
BENCHMARK(PlainCurlLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& Utf8Page() {
    static const std::string page = [] {
        std::string body = "<html><head><meta charset=\"utf-8\"></head><body>";
        while (body.size() < (1u << 20)) body += "<li>资源分享 C语言 入门教程.pdf</li>\n";
        return body;
    }();
    return page;
}

void Redecode(benchmark::State& state) {
    const Bytes body(Utf8Page());
    for (auto _ : state) {
        // The step reads its declaration from the first 1024 bytes of the
        // text and decodes the body; the text's copy of the body is not its work.
        Text result = Utf8Page().substr(0, 1024);
        RedecodeDeclaredCharset(result, body);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(Redecode)->Unit(benchmark::kMillisecond);

void IconvLimit(benchmark::State& state) {
    const std::string& page = Utf8Page();
    std::string out(page.size() * 2, '\0');
    for (auto _ : state) {
        const IconvHandle converter = OpenIconv("GBK", "UTF-8");
        char* in = const_cast<char*>(page.data());
        std::size_t inLeft = page.size();
        char* write = out.data();
        std::size_t outLeft = out.size();
        iconv(converter.get(), &in, &inLeft, &write, &outLeft);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(IconvLimit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
