// A search server's answer of 5,000 rows (about 1 MB) read into rows, beside
// the same document parsed whole by nlohmann's own reader: the work the
// client does off the window thread when a large answer arrives. Merging
// the rows into the session is timed by the session's own test of large answers.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "session/ServerRows.h"
#include "sources/ServerAnswer.h"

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

}  // namespace

BENCHMARK_MAIN();
