#include "bench/LatencyProbe.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdio>
#include <optional>

#include "bench/LatencyProxy.h"
#include "bench/ProbeSupport.h"
#include "site/SampleSite.h"
#include "windows/FilterBar.h"
#include "windows/MemberWindow.h"
#include "windows/ReportList.h"
#include "windows/SearchWindow.h"

namespace trevolin::bench {
namespace {

constexpr std::chrono::milliseconds kRoundTrip{100};
constexpr int kCycles = 5;  // after one to warm the connections up
constexpr int kRunOfLoads = 20;

// A left click at `at`, delivered as the mouse would deliver it.
void Click(QWidget* widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Clicks the way a user does and times what the window shows in answer.
class WindowDriver {
  public:
    WindowDriver(const std::string& root, TimedOpener& opener)
        : opener_(opener), window_(ProbeSetup(root, &opener, &notifier_)) {
        window_.show();
    }

    double Search(const QString& keyword) {
        Find<QLineEdit>("搜索框")->setText(keyword);
        return ClickAndWaitForRows("全网搜索");
    }
    double NextPage() { return ClickAndWaitForRows("下一页按钮"); }
    double Jump(int page) {
        Find<QLineEdit>("页数_编辑框")->setText(QString::number(page));
        return ClickAndWaitForRows("跳转按钮");
    }

    // Clicks a row whose member differs from the last one clicked, so that
    // the member window's new rows can be told from its old ones.
    std::pair<double, double> Select() {
        ReportList* results = window_.Results();
        int row = 0;
        while (row + 1 < results->RowCount() && results->CellText(row, 3) == lastMember_) ++row;
        lastMember_ = results->CellText(row, 3);
        const int linksBefore = opener_.Count();
        const QString sharesBefore = FirstShare();

        const QRect cell = results->visualRect(results->model()->index(row, 0));
        const ProbeClock::time_point click = ProbeClock::now();
        Click(results->viewport(), cell.center());
        std::optional<ProbeClock::time_point> filled;
        WaitFor([&] {
            if (!filled && window_.Members() != nullptr &&
                window_.Members()->List()->RowCount() > 0 && FirstShare() != sharesBefore) {
                filled = ProbeClock::now();
            }
            return filled && opener_.Count() > linksBefore;
        });
        return {opener_.Count() > linksBefore ? MsSince(click, opener_.Last()) : -1.0,
                filled ? MsSince(click, *filled) : -1.0};
    }

    // Searches, opens the filter bar, clicks 加载更多页 and times the rows
    // of every page it asks for listed; the bar is closed again after.
    double MorePages(const QString& keyword) {
        // A keyword of the sample site with five pages after its first.
        for (int k = 0;; ++k) {
            if (k == 50 || Search(keyword + QString::number(k)) < 0) return -1.0;
            if (window_.Session().LastPage() > ResultSession::kMorePagesPerCall) break;
        }
        window_.ShowFilterBar(true);
        const LoadedPages before = window_.Session().Loaded();
        QPushButton* more = window_.Filters()->MoreButton();
        const ProbeClock::time_point click = ProbeClock::now();
        Click(more, more->rect().center());
        // The rows of a page are listed in the turn its load ends.
        const bool shown = WaitFor([&] { return !window_.Session().Loaded().loading; });
        const LoadedPages after = window_.Session().Loaded();
        const bool all = after.lastPage - before.lastPage == ResultSession::kMorePagesPerCall;
        const double ms = shown && all ? MsSince(click) : -1.0;
        window_.ShowFilterBar(false);
        return ms;
    }

  private:
    template <class T>
    T* Find(const char* name) const {
        return window_.findChild<T*>(QString::fromUtf8(name));
    }

    QString FirstShare() const {
        return window_.Members() != nullptr ? window_.Members()->List()->CellText(0, 0) : QString();
    }

    // Every page the probe loads starts with a detail link of its own.
    double ClickAndWaitForRows(const char* button) {
        ReportList* results = window_.Results();
        QPushButton* target = Find<QPushButton>(button);
        const QString firstBefore = results->CellText(0, 2);
        const ProbeClock::time_point click = ProbeClock::now();
        Click(target, target->rect().center());
        const bool shown = WaitFor(
            [&] { return results->RowCount() > 0 && results->CellText(0, 2) != firstBefore; });
        return shown ? MsSince(click) : -1.0;
    }

    NoNotifier notifier_;
    TimedOpener& opener_;
    SearchWindow window_;
    QString lastMember_;
};

void Print(const char* name, double value) { std::printf("%s %.1f\n", name, value); }

}  // namespace

int ProbeLatency(bool tls) {
    site::SampleSite site;
    const LatencySettings settings{kRoundTrip, tls};
    Print("round_trip", static_cast<double>(kRoundTrip.count()));
    {
        LatencyProxy proxy(site.port(), settings);
        TimedOpener opener;
        WindowDriver window(proxy.Root(), opener);
        for (int cycle = 0; cycle <= kCycles; ++cycle) {
            const double search = window.Search(QStringLiteral("latency%1").arg(cycle));
            const double next = window.NextPage();
            const double jump = window.Jump(3);
            const auto [link, members] = window.Select();
            const double more = window.MorePages(QStringLiteral("more%1").arg(cycle));
            if (cycle == 0) {
                Print("cold_search", search);  // the warm-up cycle
                continue;
            }
            Print("search", search);
            Print("next_page", next);
            Print("jump", jump);
            Print("selection_link", link);
            Print("selection_members", members);
            Print("more_pages", more);
        }
    }
    // A proxy of its own, so no connection is left over from the loads above.
    LatencyProxy proxy(site.port(), settings);
    TimedOpener opener;
    WindowDriver window(proxy.Root(), opener);
    for (int i = 0; i < kRunOfLoads; ++i) {
        if (window.Search(QStringLiteral("run%1").arg(i)) < 0) break;
    }
    std::printf("connections_20_loads %d\n", proxy.ConnectionsOpened());
    std::fflush(stdout);
    return 0;
}

}  // namespace trevolin::bench
