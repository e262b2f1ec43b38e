/*
 * Measures the search window's memory and check timing while ten loopback net disks each serve a
 * 100 MB share page. It starts the servers, writes net-disk rules that lead to them into a
 * temporary config directory, then builds the window against the sample site. It searches, waits
 * for rows and then for every verdict, while a 10 ms timer samples VmRSS. The peak is the larger
 * of those samples and VmHWM, which is reset just before the search. The servers' byte counts show
 * how much of each body a check took before it ended the transfer.
 */
#include "bench/CheckMemoryProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BigPageServer.h"
#include "bench/ProbeSupport.h"
#include "site/SampleSite.h"
#include "windows/ReportList.h"
#include "windows/SearchWindow.h"

namespace trevolin::bench {
namespace {

constexpr int kDisks = 10;
constexpr std::uint64_t kBodyBytes = 100'000'000;
const QString kKeyword = QStringLiteral("bigpages");
// The marker goes into the page's title, so it arrives within the first bytes of each 100 MB body.
const std::string kAliveMarker = "示例网盘分享页";

// "VmRSS" or "VmHWM" of this process, in kB.
long StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return 0;
}

// Starts VmHWM again from the resident size of now.
void ResetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Row k of the keyword's first page is a share on disk k, checked at its base.
bool WriteRules(const QTemporaryDir& config,
                const std::vector<std::unique_ptr<BigPageServer>>& disks, bool liftLimits) {
    // The rules file ends up at trevolin/clouds.json under the temporary directory.
    if (!QDir(config.path()).mkpath(QStringLiteral("trevolin"))) return false;
    QFile rules(config.filePath(QStringLiteral("trevolin/clouds.json")));
    if (!rules.open(QIODevice::WriteOnly)) return false;
    const std::string prefix = "/s/" + SiteCodePrefix(kKeyword.toStdString()) + "-";
    std::string text = R"({"clouds": [)";
    for (int k = 0; k < kDisks; ++k) {
        // The JSON is put together by hand without escaping. With liftLimits, 102400 KiB is
        // 104,857,600 bytes, which is more than the 100,000,000-byte body.
        text += std::string(k == 0 ? "" : ", ") + R"({"id": "big)" + std::to_string(k) +
                R"(", "paths": [")" + prefix + std::to_string(k) +
                R"("], "hosts": ["127.0.0.1"], "codeParameter": "pwd", "codeInLink": true, )"
                R"("check": "markers", "aliveMarkers": [")" +
                kAliveMarker + R"("], "base": ")" + disks[k]->Origin() + R"(")" +
                (liftLimits ? R"(, "maxBodyKiB": 102400, "deadlineSeconds": 60)" : "") + "}";
    }
    text += "]}";
    rules.write(text.c_str());
    rules.close();
    // Set only after the file is complete, so that whatever reads the rules later finds all ten
    // entries.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    return true;
}

void Print(const char* name, double value) { std::printf("%s %.1f\n", name, value); }

}  // namespace

int ProbeCheckMemory(bool liftLimits) {
    site::SampleSite site;
    const std::string pageStart = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" +
                                  kAliveMarker + "</title></head><body>\n";
    std::vector<std::unique_ptr<BigPageServer>> disks;
    for (int k = 0; k < kDisks; ++k) {
        // A 90 s lifetime covers the 30 s wait for rows plus the longest 60 s wait for verdicts.
        disks.push_back(std::make_unique<BigPageServer>(
            "127.0.0." + std::to_string(k + 1), pageStart, kBodyBytes, std::chrono::seconds(90)));
        if (!disks.back()->ok()) return 1;
    }
    QTemporaryDir config;
    if (!WriteRules(config, disks, liftLimits)) return 1;

    NoOpener opener;
    NoNotifier notifier;
    SearchWindow window(ProbeSetup(site.Root(), &opener, &notifier, true));
    window.show();
    Idle(300);
    const long baselineKb = StatusKb("VmRSS");

    ResetPeakRss();
    // The 10 ms samples catch the peak as well as VmHWM does.
    long sampledPeakKb = baselineKb;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { sampledPeakKb = std::max(sampledPeakKb, StatusKb("VmRSS")); });
    sampler.start(10);
    window.findChild<QLineEdit*>(QStringLiteral("搜索框"))->setText(kKeyword);
    window.findChild<QPushButton*>(QStringLiteral("全网搜索"))->click();
    // The result of this wait is not checked; timing of the verdicts starts only once rows are
    // shown.
    WaitFor([&] { return window.Results()->RowCount() > 0; }, 30000);
    QElapsedTimer shown;
    shown.start();
    // On a timeout settled is false, and verdicts_ms then prints -1.
    const bool settled =
        WaitFor([&] { return AllRows(window, Settled); }, liftLimits ? 60000 : 30000);
    const qint64 settledMs = shown.elapsed();
    sampler.stop();
    const long peakKb = std::max(sampledPeakKb, StatusKb("VmHWM"));

    const std::vector<ResultEntry>& rows = window.Session().Rows();
    const auto alive = std::count_if(rows.begin(), rows.end(), [](const ResultEntry& row) {
        return row.state == ShareState::Alive;
    });
    // sentMin starts at the most any disk can send, so the first disk's count always replaces it.
    std::uint64_t sentMin = kBodyBytes;
    std::uint64_t sentMax = 0;
    int requests = 0;
    for (const auto& disk : disks) {
        sentMin = std::min(sentMin, disk->BodyBytesSent());
        sentMax = std::max(sentMax, disk->BodyBytesSent());
        requests += disk->Requests();
    }
    // Each row's verdict goes to stderr, so stdout holds only the figures.
    for (const ResultEntry& row : rows) {
        std::fprintf(stderr, "%s: %s %s\n", qPrintable(row.title),
                     qPrintable(ShareStateName(row.state)), qPrintable(row.stateNote));
    }
    // kB divided by 1024 gives MB: 51200 kB prints 50.0.
    Print("baseline_rss_mb", static_cast<double>(baselineKb) / 1024.0);
    Print("peak_rss_mb", static_cast<double>(peakKb) / 1024.0);
    Print("verdicts_ms", settled ? static_cast<double>(settledMs) : -1.0);
    Print("rows", static_cast<double>(rows.size()));
    Print("alive", static_cast<double>(alive));
    Print("sent_kib_max", static_cast<double>(sentMax) / 1024.0);
    Print("sent_kib_min", static_cast<double>(sentMin) / 1024.0);
    Print("requests", requests);
    std::fflush(stdout);
    return 0;
}

}  // namespace trevolin::bench
