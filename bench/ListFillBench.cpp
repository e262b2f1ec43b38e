// Applying a 1000-row result to the result list, beside filling a bare
// QTableWidget with the same cells; and the filter bar's list of 1000 rows
// loaded, filtered on a keystroke and sorted by state.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>

#include "session/ResultTableModel.h"
#include "windows/ReportList.h"
#include "windows/ResultViewProxy.h"

namespace {

trevolin::ReportRows ThousandRows() {
    trevolin::ReportRows rows;
    for (int i = 0; i < 1000; ++i) {
        const std::string detail = "file/" + std::to_string(i) + ".html";
        const std::string member = "member/" + std::to_string(i % 12) + ".html";
        rows.push_back({QStringLiteral("相关【C语言】资源"),
                        QStringLiteral("C语言 资料合集 第%1份.pdf").arg(i),
                        {QString::fromStdString(detail), detail},
                        {QString::fromStdString(member), member}});
    }
    return rows;
}

void ResultListFill(benchmark::State& state) {
    const auto rows = ThousandRows();
    trevolin::ReportList list({"a", "b", "c", "d"}, {160, 160, 180, 180}, nullptr);
    list.resize(691, 186);
    list.show();
    for (auto _ : state) {
        list.SetRows(rows);  // a copy, as a load hands over its own rows
        QCoreApplication::processEvents();
    }
}
BENCHMARK(ResultListFill)->Unit(benchmark::kMillisecond);

void BareTableLimit(benchmark::State& state) {
    const auto rows = ThousandRows();
    QTableWidget table(0, 4);
    table.resize(691, 186);
    table.show();
    for (auto _ : state) {
        table.clearContents();
        table.setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            for (int c = 0; c < 4; ++c) table.setItem(r, c, new QTableWidgetItem(rows[r][c].text));
        }
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BareTableLimit)->Unit(benchmark::kMillisecond);

// A thousand rows of a hundred pages, resolved and checked, on four net disks.
std::vector<trevolin::ResultEntry> ThousandLoadedRows() {
    using trevolin::ShareState;
    const ShareState states[] = {ShareState::Alive,     ShareState::Dead,    ShareState::NeedsCode,
                                 ShareState::Reachable, ShareState::Unknown, ShareState::Checking};
    const QString clouds[] = {QStringLiteral("百度网盘"), QStringLiteral("夸克网盘"),
                              QStringLiteral("阿里云盘"), QStringLiteral("115网盘")};
    std::vector<trevolin::ResultEntry> rows(1000);
    for (int i = 0; i < 1000; ++i) {
        trevolin::ResultEntry& row = rows[static_cast<std::size_t>(i)];
        row.title =
            QStringLiteral("C语言 资料合集 第%1份 %2.pdf").arg(i).arg(i % 7 ? "教程" : "试看");
        row.detailShown = QStringLiteral("file/%1.html").arg(i);
        row.memberShown = QStringLiteral("member/%1.html").arg(i % 12);
        row.openLink = "https://pan.example.com/s/" + std::to_string(i % 900);
        row.cloudName = clouds[i % 4];
        row.state = states[i % 6];
        row.page = i / 10 + 1;
        row.placeOnPage = i % 10;
    }
    return rows;
}

// The filter bar's list as the window has it: every row loaded, one per share.
struct LoadedList {
    LoadedList() {
        model.Append(ThousandLoadedRows());
        list.SetProxy(proxy);
        list.resize(691, 158);
        list.show();
        QCoreApplication::processEvents();
    }
    trevolin::ResultTableModel model;
    trevolin::ReportList list{&model, {160, 160, 180, 180}, nullptr};
    trevolin::ResultViewProxy* proxy =
        new trevolin::ResultViewProxy(trevolin::ResultViewProxy::Rows::Loaded);
};

void FilterLoadedRows(benchmark::State& state) {
    LoadedList loaded;
    // One keystroke each: a word typed, then a letter more of it.
    const QString texts[] = {QStringLiteral("第1"), QStringLiteral("第12 -试看")};
    int keystroke = 0;
    for (auto _ : state) {
        trevolin::RowFilter filter;
        filter.words = trevolin::ParseTitleWords(texts[keystroke++ % 2]);
        filter.state = trevolin::StateChoice::NotDead;
        loaded.proxy->SetRowFilter(filter);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(FilterLoadedRows)->Unit(benchmark::kMillisecond);

void SortLoadedRowsByState(benchmark::State& state) {
    LoadedList loaded;
    bool descending = false;
    for (auto _ : state) {
        loaded.proxy->SetSort(0, descending);
        descending = !descending;
        QCoreApplication::processEvents();
    }
}
BENCHMARK(SortLoadedRowsByState)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
