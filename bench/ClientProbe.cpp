// Measures the running client: start-up to SearchWindow shown (beside a bare
// Qt program showing one empty window, and beside the same controls built by
// plain Qt), the longest stall of the window thread while a slow search runs,
// the memory that 100 searches leave behind, the round trips a user waits for
// on a site 100 ms away, and the wake-ups of the idle window.
//
//   client_probe startup | bare | bare-chinese | bare-controls
//                                    prints "<ms since $PROBE_T0_NS> <rss kB>";
//                                    bare-chinese is the bare window with one
//                                    Chinese label, to tell what fonts cost;
//                                    bare-controls is the window's controls
//                                    with no client behind them
//   client_probe startup-parts       prints "<step> <ms>" lines: the steps of the
//                                    window's construction, showing it, and the
//                                    filter bar made when it first opens
//   client_probe responsiveness      prints "<longest heartbeat gap ms>"
//   client_probe server-responsiveness
//                                    prints "<longest gap ms> <ms from answer to rows listed>"
//                                    for a search server's answer of 5,000 rows
//   client_probe runaway-rules       prints "<longest gap ms> <ms from page sent to failure>"
//                                    for a described site whose rows pattern backtracks
//                                    without end over a 1 MB page
//   client_probe memory              prints "<rss growth kB over 99 searches>"
//   client_probe latency [tls]       prints "<figure> <value>" lines, see LatencyProbe.h
//   client_probe shares              the same for the background checks, see SharesProbe.h
//   client_probe check-memory [unbounded]
//                                    the window's memory while ten net disks answer
//                                    100 MB share pages, see CheckMemoryProbe.h;
//                                    unbounded lifts the checks' body limit
//   client_probe store               what the local store costs the window, see StoreProbe.h
//   client_probe idle [seconds]      prints "<wake-ups per second> <cpu ms>" of the window
//                                    left alone after a search, over 30 s unless told
//   client_probe idle-bare [seconds] the same for the bare controls, shown and left alone

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLoggingCategory>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "bench/BareControls.h"
#include "bench/CheckMemoryProbe.h"
#include "bench/IdleProbe.h"
#include "bench/LatencyProbe.h"
#include "bench/SharesProbe.h"
#include "bench/StoreProbe.h"
#include "bench/ProbeSupport.h"
#include "site/SampleSite.h"
#include "tests/support/LoopbackServer.h"
#include "text/CodePage.h"
#include "windows/DesktopSeams.h"
#include "windows/ReportList.h"
#include "windows/SearchWindow.h"

namespace {

using namespace trevolin;

long RssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

double MsSinceProbeStart() {
    const char* t0 = std::getenv("PROBE_T0_NS");
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double nowNs = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
    return t0 != nullptr ? (nowNs - std::atof(t0)) / 1e6 : 0.0;
}

void ShowAndReport(QWidget& window) {
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    std::printf("%.2f %ld\n", MsSinceProbeStart(), RssKb());
}

using bench::NoNotifier;
using bench::NoOpener;

SearchWindowSetup Setup(const std::string& root, LinkOpener* opener, Notifier* notifier) {
    return bench::ProbeSetup(root, opener, notifier);
}

void WaitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int Responsiveness() {
    // A result page of about 1 MB, sent after 3 seconds.
    std::string page;
    for (int i = 0; page.size() < (1u << 20); ++i) {
        page += "<tr height=\"25\"><td><a href=\"file/" + std::to_string(i) +
                ".html\" target=\"_blank\">t" + std::to_string(i) + "</a>&nbsp;&nbsp;" +
                Utf8ToCp936("分享会员：</span>") +
                "<a href=\"member/1.html\" target=\"_blank\">m</a></td></tr>\n";
    }
    testing::LoopbackServer server([&page](const testing::RecordedRequest&) {
        return testing::Script{testing::Step::Pause(3000),
                               testing::Step::Send(testing::RawResponse(200, "OK", page))};
    });
    NoOpener opener;
    NoNotifier notifier;
    SearchWindow window(Setup(server.Url("/"), &opener, &notifier));
    window.show();
    bench::GapWatch watch;
    watch.Start();
    window.findChild<QPushButton*>(QStringLiteral("全网搜索"))->click();
    WaitUntil([&] { return window.Results()->RowCount() > 0; });
    const qint64 appliedAt = watch.ElapsedMs();
    WaitUntil([&] { return watch.ElapsedMs() > appliedAt + 200; });
    std::printf("%lld\n", static_cast<long long>(watch.LongestMs()));
    return 0;
}

// A search server's answer of 5,000 rows (about 1 MB), sent a second after
// it is asked for, to a window with no site: the window thread's longest gap
// from the search until 200 ms after every row is listed, and how long after
// the answer was sent the rows were listed. Checks are on; the links lead to
// a closed port on loopback.
int ServerResponsiveness() {
    std::string rows;
    for (int i = 0; i < 5000; ++i) {
        if (i > 0) rows += ',';
        rows += "{\"url\":\"http://127.0.0.1:9/s/" + std::to_string(i) +
                "\",\"password\":\"\",\"note\":\"示例资源 第" + std::to_string(i) +
                "份 合集 高清 全集 中文字幕 2024\",\"datetime\":\"2024-05-1" + std::to_string(i % 10) +
                "T08:30:00Z\",\"source\":\"tg:示例频道\",\"images\":[]}";
    }
    const std::string body =
        "{\"code\":0,\"message\":\"success\",\"data\":{\"total\":5000,\"merged_by_type\":"
        "{\"others\":[" + rows + "]}}}";
    constexpr int kAnswerAfterMs = 1000;
    std::atomic<qint64> askedAtMs{-1};
    QElapsedTimer clock;
    clock.start();
    testing::LoopbackServer server([&](const testing::RecordedRequest&) {
        askedAtMs = clock.elapsed();
        return testing::Script{testing::Step::Pause(kAnswerAfterMs),
                               testing::Step::Send(testing::RawResponse(200, "OK", body))};
    });
    NoOpener opener;
    NoNotifier notifier;
    SearchWindowSetup setup = bench::ProbeSetup({}, &opener, &notifier, true);
    setup.servers = std::vector<ServerAddress>{*ParseServerAddress(server.Url("/"), nullptr)};
    SearchWindow window(std::move(setup));
    window.show();
    bench::GapWatch watch;
    watch.Start();
    window.findChild<QPushButton*>(QStringLiteral("全网搜索"))->click();
    WaitUntil([&] { return window.LoadedResults()->model()->rowCount() == 5000; });
    const qint64 listedAt = watch.ElapsedMs();
    const qint64 listedAfterAnswer = clock.elapsed() - (askedAtMs + kAnswerAfterMs);
    WaitUntil([&] { return watch.ElapsedMs() > listedAt + 200; });
    std::printf("%lld %lld\n", static_cast<long long>(watch.LongestMs()),
                static_cast<long long>(listedAfterAnswer));
    return 0;
}

int RunawayRules() {
    // Runs of "a" with no "b" after them: (a+)+b tries every split of each run.
    std::string page = "<html><body>";
    while (page.size() < (1u << 20)) page += std::string(60, 'a') + "<br>";
    page += "</body></html>";
    std::atomic<qint64> sentAtMs{-1};
    QElapsedTimer clock;
    clock.start();
    testing::LoopbackServer server([&](const testing::RecordedRequest&) {
        sentAtMs = clock.elapsed();
        return testing::Script{testing::Step::Send(testing::RawResponse(200, "OK", page))};
    });
    SiteRules rules;
    rules.name = "runaway";
    rules.root = server.Url("/");
    rules.search = "s?q={keyword}&p={page}";
    rules.rows = "(?<title>(a+)+b)(?<link>x)";
    rules.probe = "x";
    NoOpener opener;
    NoNotifier notifier;
    SearchWindowSetup setup = bench::ProbeSetup({}, &opener, &notifier, true);
    setup.siteRules = std::vector<SiteRules>{rules};
    SearchWindow window(std::move(setup));
    window.show();
    bench::GapWatch watch;
    watch.Start();
    window.findChild<QPushButton*>(QStringLiteral("全网搜索"))->click();
    const auto failed = [&window] {
        for (const SourceStatus& status : window.Session().Sources()) {
            if (status.state == SourceStatus::State::Failed) return true;
        }
        return false;
    };
    WaitUntil(failed);
    const qint64 failedAfterSent = clock.elapsed() - sentAtMs;
    const qint64 failedAt = watch.ElapsedMs();
    WaitUntil([&] { return watch.ElapsedMs() > failedAt + 200; });
    std::printf("%lld %lld\n", static_cast<long long>(watch.LongestMs()),
                static_cast<long long>(failedAfterSent));
    return 0;
}

// The steps of the search window's start-up, one "STEP MS" line each, then
// what was moved out of it: the filter bar, made when it first opens.
int StartupParts() {
    QLoggingCategory::setFilterRules(QStringLiteral("trevolin.startup.debug=true"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (context.category != nullptr && std::strcmp(context.category, "trevolin.startup") == 0) {
            std::printf("%s\n", qPrintable(text));
        }
    });
    NoOpener opener;
    NoNotifier notifier;
    QElapsedTimer timer;
    timer.start();
    SearchWindow window(Setup("http://127.0.0.1:9/", &opener, &notifier));
    std::printf("constructed %.3f\n", static_cast<double>(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    std::printf("shown %.3f\n", static_cast<double>(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    window.ShowFilterBar(true);
    QCoreApplication::processEvents();
    std::printf("filter-bar-at-first-open %.3f\n", static_cast<double>(timer.nsecsElapsed()) / 1e6);
    return 0;
}

int Memory() {
    site::SampleSite site;
    NoOpener opener;
    NoNotifier notifier;
    SearchWindow window(Setup(site.Root(), &opener, &notifier));
    window.show();
    auto* box = window.findChild<QLineEdit*>(QStringLiteral("搜索框"));
    auto* button = window.findChild<QPushButton*>(QStringLiteral("全网搜索"));
    long first = 0;
    for (int i = 0; i < 100; ++i) {
        box->setText(QStringLiteral("keyword%1").arg(i));
        button->click();
        const QString expected = QStringLiteral("相关【keyword%1】资源").arg(i);
        WaitUntil([&] { return window.Results()->CellText(0, 0) == expected; });
        if (i == 0) first = RssKb();
    }
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("%ld\n", RssKb() - first);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before any QApplication: it starts a process of its own first.
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 30;
    if (mode == "idle") return bench::ProbeIdleWakeUps(argc, argv, idleSeconds);
    if (mode == "idle-bare") return bench::ProbeBareIdleWakeUps(argc, argv, idleSeconds);
    QApplication app(argc, argv);
    if (mode == "bare") {
        QWidget window;
        ShowAndReport(window);
        return 0;
    }
    if (mode == "bare-chinese") {
        QWidget window;
        QLabel label(QStringLiteral("全网资源搜索神器"), &window);
        ShowAndReport(window);
        return 0;
    }
    if (mode == "bare-controls") {
        const std::unique_ptr<QWidget> window = bench::BuildBareControls();
        ShowAndReport(*window);
        return 0;
    }
    if (mode == "startup") {
        NoOpener opener;
        NoNotifier notifier;
        SearchWindow window(Setup("http://127.0.0.1:9/", &opener, &notifier));
        ShowAndReport(window);
        return 0;
    }
    if (mode == "startup-parts") return StartupParts();
    if (mode == "responsiveness") return Responsiveness();
    if (mode == "server-responsiveness") return ServerResponsiveness();
    if (mode == "runaway-rules") return RunawayRules();
    if (mode == "memory") return Memory();
    if (mode == "latency") return bench::ProbeLatency(argc > 2 && std::string(argv[2]) == "tls");
    if (mode == "shares") return bench::ProbeShares();
    if (mode == "check-memory")
        return bench::ProbeCheckMemory(argc > 2 && std::string(argv[2]) == "unbounded");
    if (mode == "store") return bench::ProbeStore();
    std::fprintf(
        stderr,
        "usage: client_probe startup|startup-parts|bare|bare-chinese|bare-controls|responsiveness|"
        "server-responsiveness|runaway-rules|memory|"
        "latency [tls]|shares|check-memory [unbounded]|store|idle [seconds]|idle-bare [seconds]\n");
    return 2;
}
