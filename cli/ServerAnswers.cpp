/*
 * Starts one std::async thread per source, each with its own CurlExchange, then collects the
 * futures in the sources' order. The answers therefore line up with the input whatever order they
 * finish in. AskServers asks for one page, AskPages asks for pages in turn on one exchange, and
 * AskHealth checks each source through the proxy.
 */
#include "cli/ServerAnswers.h"

#include <future>

#include "web/CurlExchange.h"

namespace trevolin {
namespace {

// Runs `ask` for every source at once and gives the answers in order.
template <class Answer, class Ask>
std::vector<Answer> AskEach(const std::vector<std::shared_ptr<Source>>& sources, Ask ask) {
    std::vector<std::future<Answer>> pending;
    pending.reserve(sources.size());
    for (const std::shared_ptr<Source>& source : sources) {
        pending.push_back(std::async(std::launch::async, [source, ask] {
            CurlExchange exchange;
            return ask(*source, exchange);
        }));
    }
    std::vector<Answer> answers;
    answers.reserve(pending.size());
    // get() blocks on each future in turn while the others keep running; an exception thrown
    // inside `ask` is rethrown here.
    for (std::future<Answer>& answer : pending) answers.push_back(answer.get());
    return answers;
}

}  // namespace

std::vector<ServerRun> AskServers(const std::vector<std::shared_ptr<Source>>& servers,
                                  const SourceQuery& query) {
    return AskEach<ServerRun>(servers, [query](Source& server, HttpExchange& exchange) {
        return ServerRun{server.Name(), server.Search(query, exchange, nullptr)};
    });
}

std::vector<PagedRun> AskPages(const std::vector<std::shared_ptr<Source>>& sources,
                               const SourceQuery& query, int count) {
    return AskEach<PagedRun>(sources, [query, count](Source& source, HttpExchange& exchange) {
        PagedRun run{source.Name(), {}};
        SourceQuery asked = query;
        // asked.page rises with i, so count 3 from page 2 asks for pages 2, 3 and 4. A failed
        // answer, or one without more pages, stops the loop but stays in run.pages.
        for (int i = 0; i < count; ++i, ++asked.page) {
            const SourceAnswer& answer =
                run.pages.emplace_back(asked.page, source.Search(asked, exchange, nullptr)).answer;
            if (!answer.ok || !answer.morePages) break;
        }
        return run;
    });
}

std::vector<SourceHealth> AskHealth(const std::vector<std::shared_ptr<Source>>& sources,
                                    const ProxyChoice& proxy) {
    return AskEach<SourceHealth>(sources, [proxy](Source& source, HttpExchange& exchange) {
        return source.Health(proxy, exchange, nullptr);
    });
}

const char* HealthStateId(SourceHealth::State state) {
    switch (state) {
        case SourceHealth::State::Ok:
            return "ok";
        case SourceHealth::State::NeedsLogin:
            return "needs-login";
        case SourceHealth::State::LoginFailed:
            return "login-failed";
        case SourceHealth::State::Failed:
            // Failed falls through to the return below, as does any value outside the enum.
            break;
    }
    return "failed";
}

}  // namespace trevolin
