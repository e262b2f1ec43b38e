// trevolin-sample-site [--port N]: serves the sample share-search site on
// 127.0.0.1 until it is interrupted, and logs every request it answers.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "site/SampleSite.h"

namespace {
volatile std::sig_atomic_t stop = 0;
void OnSignal(int) { stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    int port = 8930;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) port = std::atoi(argv[++i]);
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    trevolin::site::SampleSite site(static_cast<std::uint16_t>(port));
    if (!site.ok()) {
        std::fprintf(stderr, "trevolin-sample-site: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("trevolin-sample-site: serving %s\n", site.Root().c_str());
    std::fflush(stdout);
    std::size_t logged = 0;
    while (!stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto targets = site.RequestedTargets();
        for (; logged < targets.size(); ++logged) {
            std::printf("GET %s\n", targets[logged].c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}
