// trevolin-sample-site [--port N]: serves the sample share-search site on
// 127.0.0.1 until SIGINT or SIGTERM, and logs every request it answers.

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "site/CommandLine.h"
#include "site/SampleSite.h"

namespace {

const char* OrDash(const std::string& text) { return text.empty() ? "-" : text.c_str(); }

// Runs on the server's threads; each line goes out whole.
void PrintRequest(const trevolin::site::AnsweredRequest& request) {
    std::printf("%s %s %s -> %d\n", OrDash(request.method), OrDash(request.target),
                OrDash(request.version), request.status);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const trevolin::site::ParsedCommand parsed =
        trevolin::site::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.command) {
        std::fprintf(stderr, "trevolin-sample-site: %s\nusage: trevolin-sample-site [--port N]\n",
                     parsed.error.c_str());
        return 2;
    }

    // Blocked before any thread starts, so the server's threads inherit the
    // mask and the signals wait for sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const std::uint16_t port = parsed.command->port;
    trevolin::site::SampleSite site(port, PrintRequest);
    if (!site.ok()) {
        std::fprintf(stderr, "trevolin-sample-site: cannot listen on 127.0.0.1:%u\n", unsigned{port});
        return 1;
    }
    std::printf("trevolin-sample-site: serving %s\n", site.Root().c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    return 0;
}
