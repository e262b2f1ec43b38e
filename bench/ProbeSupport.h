#pragma once

// What the probe modes share: stand-ins for the desktop seams, the window's
// setup, its rows' states, and a bounded wait that lets the window's event
// loop run.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "session/ResultSession.h"
#include "windows/DesktopSeams.h"
#include "windows/SearchWindow.h"

namespace trevolin::bench {

using ProbeClock = std::chrono::steady_clock;

class NoOpener final : public LinkOpener {
  public:
    void Open(const Text&, OpenFailed) override {}
};

class NoNotifier final : public Notifier {
  public:
    void Show(const Text&) override {}
};

// Remembers when the last link was handed to the desktop.
class TimedOpener final : public LinkOpener {
  public:
    void Open(const Text&, OpenFailed) override {
        const std::lock_guard lock(mutex_);
        ++count_;
        last_ = ProbeClock::now();
    }
    [[nodiscard]] int Count() const {
        const std::lock_guard lock(mutex_);
        return count_;
    }
    [[nodiscard]] ProbeClock::time_point Last() const {
        const std::lock_guard lock(mutex_);
        return last_;
    }

  private:
    mutable std::mutex mutex_;
    int count_ = 0;
    ProbeClock::time_point last_;
};

// The longest the window thread went without running a 5 ms heartbeat,
// from Start on, and the time since Start.
class GapWatch {
  public:
    GapWatch() {
        heartbeat_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void Start() {
        clock_.start();
        heartbeat_.start(5);
    }
    void Stop() { heartbeat_.stop(); }
    [[nodiscard]] qint64 ElapsedMs() const { return clock_.elapsed(); }
    [[nodiscard]] qint64 LongestMs() const { return longest_; }

  private:
    QElapsedTimer clock_;
    QTimer heartbeat_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Points XDG_CONFIG_HOME at rules of `config` that make the sample site's
// share pages a net disk checked through `root` ("http://host:port/").
inline bool WriteSampleCloudRules(const QTemporaryDir& config, std::string root) {
    if (!QDir(config.path()).mkpath(QStringLiteral("trevolin"))) return false;
    QFile rules(config.filePath(QStringLiteral("trevolin/clouds.json")));
    if (!rules.open(QIODevice::WriteOnly)) return false;
    if (!root.empty() && root.back() == '/') root.pop_back();
    rules.write(("{\"clouds\": [{\"id\": \"sample\", \"name\": \"sample\", \"hosts\": "
                 "[\"127.0.0.1\"], \"paths\": [\"/s/\"], \"codeParameter\": \"pwd\", "
                 "\"codeInLink\": true, \"check\": \"markers\", \"base\": \"" +
                 root +
                 "\", \"aliveMarkers\": [\"示例网盘分享页\"], "
                 "\"needsCodeMarkers\": [\"请输入提取码\", \"提取码错误\"]}]}")
                    .c_str());
    rules.close();
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    return true;
}

// The window's own figures are taken with the background checks off, so that
// they time one action alone; the share figures turn them on.
inline SearchWindowSetup ProbeSetup(const std::string& root, LinkOpener* opener, Notifier* notifier,
                                    bool autoCheck = false) {
    return SearchWindowSetup{root,   "1234567890", "2345678901", "https://example.com/g",
                             opener, notifier,     {},           autoCheck};
}

// True when the window shows rows and every one of them passes `done`.
inline bool AllRows(SearchWindow& window, const std::function<bool(const ResultEntry&)>& done) {
    const std::vector<ResultEntry>& rows = window.Session().Rows();
    if (rows.empty()) return false;
    return std::all_of(rows.begin(), rows.end(), done);
}

// The row's check is over, whatever it said.
inline bool Settled(const ResultEntry& row) {
    return row.state != ShareState::Unresolved && row.state != ShareState::Resolving &&
           row.state != ShareState::Checking;
}

// The sample site's share code prefix of a keyword's rows: its hash, as the
// site makes it.
inline std::string SiteCodePrefix(const std::string& keyword) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : keyword) h = (h ^ c) * 16777619u;
    return std::to_string(h % 100000);
}

// Runs the event loop until `done` holds, checking every millisecond, or
// until `timeoutMs` has passed. True when `done` held.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    if (done()) return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    bool held = false;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || clock.elapsed() >= timeoutMs) loop.quit();
    });
    check.start(1);
    loop.exec();
    return held;
}

// Lets the window's event loop run, untouched, for `ms`.
inline void Idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double MsSince(ProbeClock::time_point start,
                      ProbeClock::time_point end = ProbeClock::now()) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace trevolin::bench
