#include "bench/StoreProbe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/ProbeSupport.h"
#include "session/KeywordHistory.h"
#include "site/SampleSite.h"
#include "store/Sqlite.h"
#include "store/Store.h"
#include "windows/KeywordDropDown.h"
#include "windows/SearchWindow.h"

namespace trevolin::bench {
namespace {

constexpr int kRuns = 11;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string DbPath(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("trevolin/trevolin.db")).toStdString();
}

// A store whose history holds `keywords` entries, written past the window's
// limit straight into the file, as a store grown by an older version might be.
void FillHistory(const QTemporaryDir& dir, int keywords) {
    { (void)Store::Open(DbPath(dir)); }
    sqlite3* raw = nullptr;
    sqlite3_open(DbPath(dir).c_str(), &raw);
    const SqliteDb db(raw);
    (void)Exec(db.get(), "BEGIN");
    for (int i = 0; i < keywords; ++i) {
        SqliteStatement insert(db.get(), "INSERT INTO history VALUES(?, ?, 1)");
        insert.BindBytes(1, "keyword " + std::to_string(i)).Bind(2, std::int64_t{i}).Run();
    }
    (void)Exec(db.get(), "COMMIT");
}

void ShowExposed(QWidget& window) {
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
}

// Store opened, window built with it and shown, as the client starts.
double StartUpMs(const QTemporaryDir& dir) {
    NoOpener opener;
    NoNotifier notifier;
    QElapsedTimer clock;
    clock.start();
    SearchWindowSetup setup = ProbeSetup("http://127.0.0.1:9/", &opener, &notifier);
    setup.store = Store::Open(DbPath(dir)).store;
    SearchWindow window(std::move(setup));
    ShowExposed(window);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void Print(const char* name, double value) { std::printf("%s %.3f\n", name, value); }

}  // namespace

int ProbeStore() {
    // Runs of either kind alternate, so both see the same machine.
    QTemporaryDir empty;
    QTemporaryDir full;
    FillHistory(empty, 0);
    FillHistory(full, 10000);
    std::vector<double> emptyMs;
    std::vector<double> fullMs;
    for (int run = 0; run < kRuns; ++run) {
        emptyMs.push_back(StartUpMs(empty));
        fullMs.push_back(StartUpMs(full));
    }
    Print("startup_empty_ms", Median(emptyMs));
    Print("startup_10000_ms", Median(fullMs));

    NoOpener opener;
    NoNotifier notifier;
    {
        QTemporaryDir dir;
        FillHistory(dir, 0);
        SearchWindowSetup setup = ProbeSetup("http://127.0.0.1:9/", &opener, &notifier);
        setup.store = Store::Open(DbPath(dir)).store;
        SearchWindow window(std::move(setup));
        ShowExposed(window);
        window.activateWindow();
        for (int i = 0; i < kHistoryLimit; ++i) {
            window.History().Record(QStringLiteral("关键词 %1 abc").arg(i));
        }
        auto* box = window.findChild<QLineEdit*>(QStringLiteral("搜索框"));
        box->setFocus();
        std::vector<double> popupMs;
        for (int run = 0; run < kRuns; ++run) {
            box->clear();
            window.HistoryDropDown()->hide();
            QCoreApplication::processEvents();
            QElapsedTimer clock;
            clock.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(box, &press);
            while (!window.HistoryDropDown()->isVisible() && clock.elapsed() < 1000) {
                QCoreApplication::processEvents();
            }
            QCoreApplication::processEvents();  // and painted
            popupMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        Print("popup_ms", Median(popupMs));

        std::vector<double> recordUs;
        for (int run = 0; run < 101; ++run) {
            QElapsedTimer clock;
            clock.start();
            window.History().Record(QStringLiteral("recorded %1").arg(run));
            recordUs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e3);
        }
        Print("record_us", Median(recordUs));
    }

    // A page seen in an earlier run: its rows' states come with the rows.
    site::SampleSite site;
    QTemporaryDir config;
    if (!WriteSampleCloudRules(config, site.Root())) return 1;
    QTemporaryDir data;
    const auto search = [&](SearchWindow& window) {
        window.findChild<QLineEdit*>(QStringLiteral("搜索框"))->setText(QStringLiteral("store"));
        window.findChild<QPushButton*>(QStringLiteral("全网搜索"))->click();
    };
    const auto settled = [](const SearchWindow& window) {
        const std::vector<ResultEntry>& rows = const_cast<SearchWindow&>(window).Session().Rows();
        return !rows.empty() && std::all_of(rows.begin(), rows.end(), [](const ResultEntry& row) {
            return row.state != ShareState::Unresolved && row.state != ShareState::Resolving &&
                   row.state != ShareState::Checking;
        });
    };
    {
        SearchWindowSetup setup = ProbeSetup(site.Root(), &opener, &notifier, true);
        setup.store = Store::Open(DbPath(data)).store;
        SearchWindow window(std::move(setup));
        search(window);
        WaitFor([&] { return settled(window); }, 30000);
    }
    site.ClearLog();
    SearchWindowSetup setup = ProbeSetup(site.Root(), &opener, &notifier, true);
    setup.store = Store::Open(DbPath(data)).store;
    SearchWindow window(std::move(setup));
    bool finalWithRows = false;
    QObject::connect(&window.Session(), &ResultSession::pageShown,
                     [&] { finalWithRows = settled(window); });
    search(window);
    WaitFor([&] { return !window.Session().Rows().empty(); }, 10000);
    QElapsedTimer settle;
    settle.start();
    WaitFor([&] { return settle.elapsed() > 500; }, 1000);
    int requests = 0;
    for (const std::string& target : site.RequestedTargets()) {
        requests += target.rfind("/search.asp", 0) != 0;
    }
    Print("fresh_page_final", finalWithRows ? 1 : 0);
    Print("fresh_page_requests", requests);
    std::fflush(stdout);
    return 0;
}

}  // namespace trevolin::bench
