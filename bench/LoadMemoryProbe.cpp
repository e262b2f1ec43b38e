// Peak memory of one 64 MiB result page load, as the client makes it
// (LoadResultPage: the load, then the page's UTF-16 form and its rows), beside
// the same load holding the body bytes through the parse. The server runs in a
// child process so that its copy of the page does not count.
//
//   load_memory_probe    prints "<peak kB> <peak holding the body bytes kB>
//                                <load peak kB> <body kB> <subject kB>": the
//                                peak growth of LoadResultPage, the same load
//                                and subject with the body bytes held, the peak
//                                of the load alone, the body, and the UTF-16
//                                subject

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "regex/RegexMatcher.h"
#include "search/ResultPage.h"
#include "tests/support/LoopbackServer.h"
#include "text/CodePage.h"
#include "web/WebAccess.h"

namespace {

using namespace trevolin;

// Makes the peak (VmHWM) start again from the present size.
void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

// Result rows as the site writes them: markup with Chinese titles and names.
std::string Page(std::size_t size) {
    const std::string row = Utf8ToCp936(
        "<tr height=\"25\"><td><a href=\"file/123456.html\" target=\"_blank\">资源分享 C语言入门教程"
        " 第一部分 基础知识与练习.pdf</a>&nbsp;&nbsp;</td><td><span>分享会员：</span><a "
        "href=\"member/98765.html\" target=\"_blank\">张三的资料库</a></td></tr>\n");
    std::string body = "<html><head><meta charset=gbk></head><body><table>\n";
    body.reserve(size);
    while (body.size() + row.size() <= size) body += row;
    body.append(size - body.size(), ' ');
    return body;
}

// Serves the page to every request until killed; writes its port to `out`.
[[noreturn]] void ServeInChild(int out, std::size_t size) {
    const std::string response = testing::RawResponse(200, "OK", Page(size));
    testing::LoopbackServer server([&response](const testing::RecordedRequest&) {
        return testing::Script{testing::Step::Send(response)};
    });
    const std::uint16_t port = server.port();
    [[maybe_unused]] const ssize_t n = ::write(out, &port, sizeof(port));
    ::close(out);
    for (;;) ::pause();
}

}  // namespace

int main() {
    constexpr std::size_t kBody = 64u << 20;
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ServeInChild(fds[1], kBody);
    }
    ::close(fds[1]);
    std::uint16_t port = 0;
    if (::read(fds[0], &port, sizeof(port)) != sizeof(port)) return 1;

    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    long peaks[2] = {0, 0};
    long loadPeak = 0;
    long subjectKb = 0;
    {
        ResetPeak();
        const long before = StatusKb("VmRSS");
        {
            const ResultPage page = LoadResultPage(url, nullptr);
            if (!page.ok) std::fprintf(stderr, "the page did not load whole\n");
            subjectKb = page.matchedText ? static_cast<long>(page.matchedText->size() * sizeof(char16_t) / 1024) : 0;
        }
        peaks[0] = StatusKb("VmHWM") - before;
    }
    {
        // For comparison: the body bytes held while the subject is made.
        ResetPeak();
        const long before = StatusKb("VmRSS");
        {
            WebAccessArgs args;
            const Text page = WebAccess(url, args);
            loadPeak = StatusKb("VmHWM") - before;
            const RegexMatcher::Subject subject = RegexMatcher::PrepareSubject(page);
        }
        peaks[1] = StatusKb("VmHWM") - before;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::printf("%ld %ld %ld %ld %ld\n", peaks[0], peaks[1], loadPeak, static_cast<long>(kBody / 1024), subjectKb);
    return 0;
}
