#include "bench/SharesProbe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench/LatencyProxy.h"
#include "bench/ProbeSupport.h"
#include "session/ResultSession.h"
#include "shares/ShareCheck.h"
#include "site/SampleSite.h"
#include "windows/ReportList.h"
#include "windows/SearchWindow.h"

namespace trevolin::bench {
namespace {

constexpr std::chrono::milliseconds kRoundTrip{100};

bool Resolved(const ResultEntry& row) {
    return !row.openLink.empty() || row.state == ShareState::NoLink ||
           row.state == ShareState::DetailFailed;
}

void Print(const char* name, double value) { std::printf("%s %.1f\n", name, value); }

constexpr int kSpreadDisks = 5;
const QString kSpreadKeyword = QStringLiteral("spread");

// The spread keyword's share link of row `id` on the first page.
std::string SpreadLink(const std::string& root, int id) {
    return root + "s/" + SiteCodePrefix(kSpreadKeyword.toStdString()) + "-" + std::to_string(id);
}

// The sample net disk through `root`, and for the rows of the spread
// keyword's first page five net disks, each through a proxy of its own, two
// rows each (row ids k and k + 5).
bool WriteRules(const QTemporaryDir& config, const std::string& root,
                const std::vector<std::unique_ptr<LatencyProxy>>& spread) {
    if (!QDir(config.path()).mkpath(QStringLiteral("trevolin"))) return false;
    QFile rules(config.filePath(QStringLiteral("trevolin/clouds.json")));
    if (!rules.open(QIODevice::WriteOnly)) return false;
    const auto origin = [](std::string url) {
        if (!url.empty() && url.back() == '/') url.pop_back();
        return url;
    };
    const std::string entry =
        R"("hosts": ["127.0.0.1"], "codeParameter": "pwd", "codeInLink": true, )"
        R"("check": "markers", "aliveMarkers": ["示例网盘分享页"], )";
    const std::string prefix = "/s/" + SiteCodePrefix(kSpreadKeyword.toStdString()) + "-";
    std::string text = R"({"clouds": [)";
    for (int k = 0; k < kSpreadDisks; ++k) {
        text += R"({"id": "disk)" + std::to_string(k) + R"(", "paths": [")" + prefix +
                std::to_string(k) + R"(", ")" + prefix + std::to_string(k + kSpreadDisks) +
                R"("], )" + entry + R"("base": ")" + origin(spread[k]->Root()) + R"("}, )";
    }
    text += R"({"id": "sample", "paths": ["/s/"], )" + entry + R"("base": ")" + origin(root) +
            R"("}]})";
    rules.write(text.c_str());
    rules.close();
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    return true;
}

// Page shown -> every verdict in, for a search of `keyword`; -1 when it timed out.
double VerdictsMs(SearchWindow& window, const QString& keyword) {
    window.findChild<QLineEdit*>(QStringLiteral("搜索框"))->setText(keyword);
    window.findChild<QPushButton*>(QStringLiteral("全网搜索"))->click();
    WaitFor([&] {
        return window.Results()->RowCount() > 0 &&
               window.Session().Rows()[0].title.contains(keyword);
    });
    QElapsedTimer shown;
    shown.start();
    const bool settled = WaitFor([&] { return AllRows(window, Settled); }, 30000);
    return settled ? static_cast<double>(shown.elapsed()) : -1.0;
}

// Two connections to each spread net disk's proxy, warm as the one net
// disk's are by the searches before: two checks side by side, off the
// window, whose verdicts nobody keeps.
void WarmSpreadDisks(const std::string& root) {
    std::vector<std::thread> checks;
    for (int id = 0; id < 2 * kSpreadDisks; ++id) {
        checks.emplace_back(
            [link = SpreadLink(root, id)] { (void)CheckShare(link, {}, nullptr, {}); });
    }
    for (std::thread& check : checks) check.join();
}

}  // namespace

int ProbeShares() {
    site::SampleSite site;
    const LatencySettings settings{kRoundTrip, false};
    LatencyProxy proxy(site.port(), settings);
    // The sample site's share pages are a net disk whose checks go through
    // the proxy, as a real one would be a round trip away.
    std::vector<std::unique_ptr<LatencyProxy>> spread;
    for (int k = 0; k < kSpreadDisks; ++k)
        spread.push_back(std::make_unique<LatencyProxy>(site.port(), settings));
    QTemporaryDir config;
    if (!WriteRules(config, proxy.Root(), spread)) return 1;
    Print("round_trip", static_cast<double>(kRoundTrip.count()));

    TimedOpener opener;
    NoNotifier notifier;
    SearchWindow window(ProbeSetup(proxy.Root(), &opener, &notifier, true));
    window.show();
    // A warm connection first, as for the other round-trip figures.
    window.findChild<QLineEdit*>(QStringLiteral("搜索框"))->setText(QStringLiteral("warm"));
    window.findChild<QPushButton*>(QStringLiteral("全网搜索"))->click();
    WaitFor([&] { return AllRows(window, Settled); }, 30000);

    GapWatch watch;
    window.findChild<QLineEdit*>(QStringLiteral("搜索框"))->setText(QStringLiteral("shares"));
    window.findChild<QPushButton*>(QStringLiteral("全网搜索"))->click();
    WaitFor([&] {
        return window.Results()->RowCount() > 0 &&
               window.Session().Rows()[0].title.contains(QStringLiteral("shares"));
    });
    watch.Start();
    const bool resolved = WaitFor([&] { return AllRows(window, Resolved); }, 30000);
    const qint64 resolvedMs = watch.ElapsedMs();
    const bool settled = WaitFor([&] { return AllRows(window, Settled); }, 30000);
    const qint64 settledMs = watch.ElapsedMs();
    watch.Stop();
    Print("resolved_ms", resolved ? static_cast<double>(resolvedMs) : -1.0);
    Print("verdicts_ms", settled ? static_cast<double>(settledMs) : -1.0);
    Print("longest_gap_ms", static_cast<double>(watch.LongestMs()));

    // A resolved row opens without a request.
    ReportList* results = window.Results();
    const QRect cell = results->visualRect(results->model()->index(0, 0));
    const ProbeClock::time_point click = ProbeClock::now();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(cell.center()),
                      QPointF(results->viewport()->mapToGlobal(cell.center())), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(results->viewport(), &press);
    Print("open_resolved_ms", opener.Count() > 0 ? MsSince(click, opener.Last()) : -1.0);

    // Next page, then back: nothing of the first page is asked again.
    window.findChild<QPushButton*>(QStringLiteral("下一页按钮"))->click();
    WaitFor(
        [&] {
            return window.Session().PageLabel().contains(QStringLiteral("2")) &&
                   AllRows(window, Settled);
        },
        30000);
    site.ClearLog();
    window.findChild<QLineEdit*>(QStringLiteral("页数_编辑框"))->setText(QStringLiteral("1"));
    window.findChild<QPushButton*>(QStringLiteral("跳转按钮"))->click();
    WaitFor([&] { return window.Session().PageLabel().contains(QStringLiteral("1")); }, 30000);
    QElapsedTimer settle;
    settle.start();
    WaitFor([&] { return settle.elapsed() > 500; }, 1000);
    int requests = 0;
    for (const std::string& target : site.RequestedTargets()) {
        requests += target.rfind("/search.asp", 0) != 0;  // the result page itself is asked for
    }
    Print("paging_back_requests", requests);

    // The same page's worth of verdicts from five net disks, two rows each.
    WarmSpreadDisks(proxy.Root());
    QElapsedTimer rest;
    rest.start();
    WaitFor([&] { return rest.elapsed() > 1100; }, 2000);  // the buckets fill again
    Print("spread_verdicts_ms", VerdictsMs(window, kSpreadKeyword));

    // The filter bar's rows: a page and the five after it resolve and check
    // at once; the window thread keeps answering.
    window.findChild<QLineEdit*>(QStringLiteral("搜索框"))->setText(QStringLiteral("fifty"));
    window.findChild<QPushButton*>(QStringLiteral("全网搜索"))->click();
    WaitFor([&] {
        return window.Results()->RowCount() > 0 &&
               window.Session().Rows()[0].title.contains(QStringLiteral("fifty"));
    });
    GapWatch loadedWatch;
    loadedWatch.Start();
    window.ShowFilterBar(true);
    window.LoadMorePages();
    WaitFor([&] { return !window.Session().Loaded().loading; }, 30000);
    const bool loadedSettled = WaitFor([&] { return AllRows(window, Settled); }, 60000);
    loadedWatch.Stop();
    Print("loaded_rows", static_cast<double>(window.Session().Loaded().rows));
    Print("loaded_rows_gap_ms",
          loadedSettled ? static_cast<double>(loadedWatch.LongestMs()) : -1.0);
    std::fflush(stdout);
    return 0;
}

}  // namespace trevolin::bench
