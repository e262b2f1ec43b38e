// trevolin-sample-site [--port N] [--pansou-port N]: serves the sample
// share-search site on 127.0.0.1 (its second layout under /v2/), and with
// --pansou-port the sample search server beside it, until SIGINT or SIGTERM,
// and logs every request they answer.

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "site/CommandLine.h"
#include "site/SampleSearchServer.h"
#include "site/SampleSite.h"

namespace {

const char* OrDash(const std::string& text) { return text.empty() ? "-" : text.c_str(); }

// Runs on the servers' threads; each line goes out whole.
void PrintRequest(const char* prefix, const trevolin::site::AnsweredRequest& request) {
    std::printf("%s%s %s %s -> %d\n", prefix, OrDash(request.method), OrDash(request.target),
                OrDash(request.version), request.status);
    std::fflush(stdout);
}

void PrintSiteRequest(const trevolin::site::AnsweredRequest& request) { PrintRequest("", request); }

void PrintSearchRequest(const trevolin::site::AnsweredRequest& request) {
    PrintRequest("search server: ", request);
}

}  // namespace

int main(int argc, char** argv) {
    const trevolin::site::ParsedCommand parsed =
        trevolin::site::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.command) {
        std::fprintf(stderr, "trevolin-sample-site: %s\n%s\n", parsed.error.c_str(),
                     trevolin::site::kUsage);
        return 2;
    }
    if (parsed.command->help) {
        std::printf(
            "%s\n"
            "Serves the sample share-search site on 127.0.0.1:N (8930 unless given; 0 picks a\n"
            "free port), a second, UTF-8 layout of it under /v2/ and, with --pansou-port, a\n"
            "sample search server speaking PanSou's HTTP API whose rows lead to the site's\n"
            "share pages. Logs every request it answers until SIGINT or SIGTERM.\n",
            trevolin::site::kUsage);
        return 0;
    }

    // Blocked before any thread starts, so the server's threads inherit the
    // mask and the signals wait for sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const std::uint16_t port = parsed.command->port;
    trevolin::site::SampleSite site(port, PrintSiteRequest);
    if (!site.ok()) {
        std::fprintf(stderr, "trevolin-sample-site: cannot listen on 127.0.0.1:%u\n", unsigned{port});
        return 1;
    }
    std::printf("trevolin-sample-site: serving %s\n", site.Root().c_str());
    std::fflush(stdout);

    // Its links lead to the port the site got, which --port 0 leaves to chance.
    std::unique_ptr<trevolin::site::SampleSearchServer> searchServer;
    if (const std::uint16_t pansouPort = parsed.command->pansouPort; pansouPort != 0) {
        searchServer = std::make_unique<trevolin::site::SampleSearchServer>(
            pansouPort, site.Root(), PrintSearchRequest);
        if (!searchServer->ok()) {
            std::fprintf(stderr, "trevolin-sample-site: cannot listen on 127.0.0.1:%u (search server)\n",
                         unsigned{pansouPort});
            return 1;
        }
        std::printf("trevolin-sample-site: serving the search server on %s\n",
                    searchServer->Root().c_str());
        std::fflush(stdout);
    }

    int signal = 0;
    sigwait(&stopSignals, &signal);
    return 0;
}
