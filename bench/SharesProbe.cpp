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

#include "bench/LatencyProxy.h"
#include "bench/ProbeSupport.h"
#include "session/ResultSession.h"
#include "site/SampleSite.h"
#include "windows/ReportList.h"
#include "windows/SearchWindow.h"

namespace trevolin::bench {
namespace {

constexpr std::chrono::milliseconds kRoundTrip{100};

bool AllRows(SearchWindow& window, const std::function<bool(const ResultEntry&)>& done) {
    const std::vector<ResultEntry>& rows = window.Session().Rows();
    if (rows.empty()) return false;
    for (const ResultEntry& row : rows) {
        if (!done(row)) return false;
    }
    return true;
}

bool Resolved(const ResultEntry& row) {
    return !row.openLink.empty() || row.state == ShareState::NoLink ||
           row.state == ShareState::DetailFailed;
}

bool Settled(const ResultEntry& row) {
    return row.state != ShareState::Unresolved && row.state != ShareState::Resolving &&
           row.state != ShareState::Checking;
}

void Print(const char* name, double value) { std::printf("%s %.1f\n", name, value); }

}  // namespace

int ProbeShares() {
    site::SampleSite site;
    const LatencySettings settings{kRoundTrip, false};
    LatencyProxy proxy(site.port(), settings);
    // The sample site's share pages are a net disk whose checks go through
    // the proxy, as a real one would be a round trip away.
    QTemporaryDir config;
    if (!WriteSampleCloudRules(config, proxy.Root())) return 1;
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
    std::fflush(stdout);
    return 0;
}

}  // namespace trevolin::bench
