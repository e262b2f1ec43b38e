// A search server's answer of 5,000 rows (about 1 MB) read into rows, beside
// the same document parsed whole by nlohmann's own reader: the work the
// client does off the window thread when a large answer arrives. Merging
// the rows into the session is timed by the session's own test of large answers.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "regex/RulePattern.h"
#include "session/ServerRows.h"
#include "sources/DescribedSite.h"
#include "sources/ServerAnswer.h"
#include "web/HttpExchange.h"

namespace {

// 5,000 rows over four net disks, as a server merges them.
const std::string& LargeAnswer() {
    static const std::string answer = [] {
        nlohmann::json byType = nlohmann::json::object();
        const char* keys[] = {"baidu", "quark", "aliyun", "others"};
        for (int i = 0; i < 5000; ++i) {
            byType[keys[i % 4]].push_back({
                {"url", "https://pan.example.com/s/1AbCdEfGhIjKlMnOp" + std::to_string(i)},
                {"password", i % 3 == 0 ? "ab12" : ""},
                {"note", "示例资源 第" + std::to_string(i) + "份 合集 高清 全集 中文字幕 2024"},
                {"datetime", "2024-05-" + std::to_string(10 + i % 18) + "T08:30:00Z"},
                {"source", i % 2 == 0 ? "tg:示例频道" : "plugin:sample"},
                {"images", nlohmann::json::array()},
            });
        }
        return nlohmann::json{{"code", 0},
                              {"message", "success"},
                              {"data", {{"total", 5000}, {"merged_by_type", byType}}}}
            .dump();
    }();
    return answer;
}

void ServerAnswerRows(benchmark::State& state) {
    for (auto _ : state) {
        trevolin::SourceAnswer answer = trevolin::ParseServerAnswer(200, LargeAnswer());
        trevolin::ListServerRows(answer.rows);
        benchmark::DoNotOptimize(answer.rows.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * LargeAnswer().size()));
}
BENCHMARK(ServerAnswerRows)->Unit(benchmark::kMillisecond);

void NlohmannParseLimit(benchmark::State& state) {
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(LargeAnswer());
        benchmark::DoNotOptimize(document.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * LargeAnswer().size()));
}
BENCHMARK(NlohmannParseLimit)->Unit(benchmark::kMillisecond);

// Answers every request with the same page, so only the reading is timed.
class OnePageExchange final : public trevolin::HttpExchange {
  public:
    explicit OnePageExchange(std::string page) : page_(std::move(page)) {}
    trevolin::HttpResponse Send(const trevolin::HttpRequest&, trevolin::CancelToken*) override {
        trevolin::HttpResponse response;
        response.status = 200;
        response.headerBlock = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n";
        response.body = trevolin::Bytes(page_);
        return response;
    }

  private:
    std::string page_;
};

// A described site's result page of 100 rows, about 200 KB with its markup.
const std::string& DescribedResultPage() {
    static const std::string page = [] {
        std::string html = "<html><head><meta charset=\"utf-8\"></head><body><ul>\n";
        for (int i = 0; i < 100; ++i) {
            html += "<li class=\"item\"><div class=\"meta\">" + std::string(1900, ' ') +
                    "</div><a href=\"/d/" + std::to_string(i) + "\">示例资源 <b>第" +
                    std::to_string(i) + "份</b> 合集 &amp; 高清</a> <em>2024-05-01 12:30</em></li>\n";
        }
        return html + "</ul><p>共 37 页</p></body></html>";
    }();
    return page;
}

trevolin::SiteRules DescribedRules() {
    trevolin::SiteRules rules;
    rules.name = "示例";
    rules.root = "http://127.0.0.1/";
    rules.search = "s?q={keyword}&p={page}";
    rules.rows = "(?s)<li class=\"item\">.*?<a href=\"(?<link>[^\"]+)\">(?<title>.*?)</a>.*?<em>(?<time>[^<]*)</em>";
    rules.lastPage = "共\\s*(?<pages>\\d+)\\s*页";
    rules.probe = "电影";
    return rules;
}

void DescribedSitePage(benchmark::State& state) {
    trevolin::DescribedSite site(DescribedRules());
    OnePageExchange exchange(DescribedResultPage());
    trevolin::SourceQuery query;
    query.keyword = "示例";
    for (auto _ : state) {
        trevolin::SourceAnswer answer = site.Search(query, exchange, nullptr);
        if (answer.rows.size() != 100) state.SkipWithError("the page did not give 100 rows");
        trevolin::ListServerRows(answer.rows);
        benchmark::DoNotOptimize(answer.rows.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DescribedResultPage().size()));
}
BENCHMARK(DescribedSitePage)->Unit(benchmark::kMillisecond);

// Patterns that backtrack without end against a 1 MB page: the time until
// they are stopped. The lazy scan from each of many starts stays within
// PCRE2's limits at every start and is ended by the time budget.
void DescribedRunawayPattern(benchmark::State& state) {
    std::u16string page;
    std::string pattern;
    if (state.range(0) == 0) {
        page = std::u16string(1 << 20, u'a') + u"b";
        pattern = "(a+)+$";
    } else {
        while (page.size() < (1u << 20)) page += u"<a href=x>item</a> ";
        pattern = "(?s)<a(?<title>.*?)</b>";
    }
    const trevolin::RulePattern::Compiled compiled = trevolin::RulePattern::Compile(pattern);
    for (auto _ : state) {
        const trevolin::RuleMatches matches = compiled.pattern->MatchAll(page);
        if (matches.ok()) state.SkipWithError("the pattern was not stopped");
    }
}
BENCHMARK(DescribedRunawayPattern)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
