// Loads off the window thread: the newest of a key wins, a superseded load
// is cancelled and never applied, a load that throws is a failed load, at
// most the host limit run at once to one host whoever started them, the
// user's loads go before background work, a group is cancelled at once, and
// destruction neither waits for nor applies a load that will not end.

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "session/LoadScheduler.h"
#include "tests/support/LoopbackServer.h"
#include "web/WebAccess.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

// Answers "/slow..." after a long pause and everything else at once, with
// the target as the body.
LoopbackServer* NewServer() {
    return new LoopbackServer([](const RecordedRequest& request) {
        Script script;
        if (request.target.rfind("/slow", 0) == 0) script.push_back(Step::Pause(3000));
        script.push_back(Step::Send(RawResponse(200, "OK", request.target)));
        return script;
    });
}

std::function<std::string(CancelToken&)> Fetch(const std::string& url) {
    return [url](CancelToken& cancel) {
        WebAccessArgs args{.Cancel = &cancel};
        return WebAccess(url, args);
    };
}

}  // namespace

class LoadSchedulerTest : public QObject {
    Q_OBJECT

  private slots:
    void newestOfAKindWins();
    void kindsDoNotSupersedeEachOther();
    void manyLoadsAtOnce();
    void supersededAfterItsWorkEnded();
    void throwingLoadIsAFailedLoad();
    void burstOfLoadsStaysWithinThePool();
    void destructionCancelsAndWaits();
    void destructionDoesNotWaitForAStuckLoad();
    void hostLimitHoldsForEveryOwner();
    void userLoadGoesBeforeQueuedBackgroundWork();
    void cancelledGroupNeverRuns();
};

namespace {

// Counts how many loads run at once, most of all, per host.
struct Concurrency {
    std::mutex mutex;
    std::map<std::string, int> running;
    std::map<std::string, int> most;
    std::vector<std::string> started;  // keys, in the order they started

    std::function<int(CancelToken&)> Load(const std::string& host, const std::string& key,
                                          int millis) {
        return [this, host, key, millis](CancelToken& cancel) {
            {
                std::lock_guard lock(mutex);
                most[host] = std::max(most[host], ++running[host]);
                started.push_back(key);
            }
            for (int waited = 0; waited < millis && !cancel.IsCancelled(); ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::lock_guard lock(mutex);
            --running[host];
            return 1;
        };
    }
};

}  // namespace

void LoadSchedulerTest::hostLimitHoldsForEveryOwner() {
    // 200 background loads to one host from two owners, 20 to another host
    // and 20 to a host limited to 2: each host's limit holds across owners,
    // and the other hosts are not held up by the first one's queue.
    Concurrency counts;  // outlives the loads that write to it
    LoadScheduler first;
    LoadScheduler second;
    int applied = 0;
    auto count = [&applied](int&) { ++applied; };
    for (int i = 0; i < 100; ++i) {
        for (LoadScheduler* owner : {&first, &second}) {
            owner->Start<int>({{"row", std::to_string(i)}, "busy:80", LoadPriority::Background},
                              counts.Load("busy:80", std::to_string(i), 2), count);
        }
    }
    for (int i = 0; i < 20; ++i) {
        first.Start<int>({{"other", std::to_string(i)}, "other:80", LoadPriority::Background},
                         counts.Load("other:80", std::to_string(i), 2), count);
        // A host of a lower limit of its own, as a net disk's.
        second.Start<int>({{"cloud", std::to_string(i)}, "cloud:443", LoadPriority::Background, {}, 2},
                          counts.Load("cloud:443", std::to_string(i), 5), count);
    }
    QTRY_COMPARE_WITH_TIMEOUT(applied, 240, 20000);
    std::lock_guard lock(counts.mutex);
    QCOMPARE(counts.most["busy:80"], LoadDispatcher::kDefaultHostLimit);
    QVERIFY(counts.most["other:80"] >= 1);
    QVERIFY(counts.most["other:80"] <= LoadDispatcher::kDefaultHostLimit);
    QCOMPARE(counts.most["cloud:443"], 2);
}

void LoadSchedulerTest::userLoadGoesBeforeQueuedBackgroundWork() {
    Concurrency counts;  // outlives the loads that write to it
    std::atomic<bool> release{false};
    std::atomic<bool> userStarted{false};
    LoadScheduler loads;
    std::vector<std::string> applied;
    auto record = [&applied](const std::string& key) {
        return [&applied, key](int&) { applied.push_back(key); };
    };
    // The first background load ends once the user's load is queued; the
    // others hold their slots until the user's load has started. So the one
    // slot that frees must go to the user's load: a background load taking it
    // would wait for ever, and the test would time out.
    constexpr int kBackground = 20;
    for (int i = 0; i < kBackground; ++i) {
        const std::string key = "row" + std::to_string(i);
        auto load = counts.Load("site:80", key, 1);
        std::atomic<bool>& gate = i == 0 ? release : userStarted;
        loads.Start<int>({{"detail", key}, "site:80", LoadPriority::Background},
                         [load, &gate](CancelToken& cancel) {
                             while (!gate && !cancel.IsCancelled()) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
                             }
                             return load(cancel);
                         },
                         record(key));
    }
    loads.Start<int>({{"selection"}, "site:80", LoadPriority::User},
                     [&counts, &userStarted](CancelToken&) {
                         {
                             std::lock_guard lock(counts.mutex);
                             counts.started.push_back("user");
                         }
                         userStarted = true;
                         return 1;
                     },
                     record("user"));
    release = true;
    QTRY_VERIFY_WITH_TIMEOUT(std::find(applied.begin(), applied.end(), "user") != applied.end(),
                             5000);
    {
        // It waited for the loads already running and for nothing else.
        std::lock_guard lock(counts.mutex);
        const auto user = std::find(counts.started.begin(), counts.started.end(), "user");
        QCOMPARE(user - counts.started.begin(), 1);  // after row0; rows 1-3 were still waiting
    }
    loads.CancelAll();
}

void LoadSchedulerTest::cancelledGroupNeverRuns() {
    // A new page cancels the old page's queued background work: none of it
    // runs or is applied, and another group's work goes on.
    Concurrency counts;  // outlives the loads that write to it
    LoadScheduler loads;
    std::vector<std::string> applied;
    for (const std::string page : {"page1", "page2"}) {
        for (int i = 0; i < 20; ++i) {
            const std::string key = page + "/" + std::to_string(i);
            // Page 1's loads outlast the queueing, however slow the machine,
            // so none of them ends and lets another start before the cancel;
            // cancelled, they end at once.
            const int millis = page == "page1" ? 2000 : 20;
            loads.Start<int>({{"detail", key}, "site:80", LoadPriority::Background, page},
                             counts.Load("site:80", key, millis),
                             [&applied, key](int&) { applied.push_back(key); });
        }
    }
    QElapsedTimer clock;
    clock.start();
    loads.CancelGroup("page1");
    QVERIFY2(clock.elapsed() < 50, qPrintable(QString::number(clock.elapsed())));
    for (int i = 0; i < 20; ++i) QVERIFY(!loads.Pending({"detail", "page1/" + std::to_string(i)}));
    QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 20u, 5000);
    QTest::qWait(100);
    QCOMPARE(applied.size(), 20u);
    for (const std::string& key : applied) QVERIFY(key.rfind("page2/", 0) == 0);
    // Only the loads of page 1 already running when it was cancelled started.
    std::lock_guard lock(counts.mutex);
    const auto page1 =
        std::count_if(counts.started.begin(), counts.started.end(),
                      [](const std::string& key) { return key.rfind("page1/", 0) == 0; });
    QVERIFY2(page1 <= LoadDispatcher::kDefaultHostLimit, qPrintable(QString::number(page1)));
}

void LoadSchedulerTest::newestOfAKindWins() {
    std::unique_ptr<LoopbackServer> server(NewServer());
    LoadScheduler loads;
    std::vector<std::string> applied;
    auto record = [&applied](std::string& body) { applied.push_back(body); };
    loads.Start<std::string>(LoadOptions{LoadKey("ResultList")}, Fetch(server->Url("/slow1")),
                             record);
    loads.Start<std::string>(LoadOptions{LoadKey("ResultList")}, Fetch(server->Url("/fast2")),
                             record);
    QVERIFY(loads.Pending({"ResultList"}));
    QTRY_COMPARE(applied.size(), 1u);
    QCOMPARE(applied[0], std::string("/fast2"));
    QVERIFY(!loads.Pending({"ResultList"}));
    QTest::qWait(300);
    QCOMPARE(applied.size(), 1u);
}

void LoadSchedulerTest::supersededAfterItsWorkEnded() {
    // The worker has finished and its result waits in the window thread's
    // queue when a newer load (here: none) supersedes it; it is dropped.
    LoadScheduler loads;
    std::atomic<bool> workDone{false};
    int applied = 0;
    loads.Start<int>(
        LoadOptions{LoadKey("ResultList")},
        [&workDone](CancelToken&) {
            workDone = true;
            return 1;
        },
        [&applied](int&) { ++applied; });
    // No events are processed while waiting, so the result cannot be applied yet.
    while (!workDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loads.Cancel({"ResultList"});
    QTest::qWait(200);
    QCOMPARE(applied, 0);
}

void LoadSchedulerTest::throwingLoadIsAFailedLoad() {
    LoadScheduler loads;
    std::vector<std::string> applied;
    auto record = [&applied](std::string& body) { applied.push_back(body); };
    loads.Start<std::string>(
        LoadOptions{LoadKey("ResultList")},
        [](CancelToken&) -> std::string { throw std::runtime_error("boom"); }, record, "failed");
    loads.Start<std::string>(
        LoadOptions{LoadKey("Activation")},
        [](CancelToken&) -> std::string { throw std::bad_alloc(); }, record, "out of memory");
    QTRY_COMPARE(applied.size(), 2u);
    std::sort(applied.begin(), applied.end());
    QCOMPARE(applied, (std::vector<std::string>{"failed", "out of memory"}));
    QVERIFY(!loads.Pending({"ResultList"}));
    QVERIFY(!loads.Pending({"Activation"}));
}

void LoadSchedulerTest::burstOfLoadsStaysWithinThePool() {
    // Like holding an arrow key through 500 rows: each load supersedes the
    // one before while it is still running.
    LoadScheduler loads;
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::vector<int> applied;
    constexpr int kLoads = 500;
    for (int i = 0; i < kLoads; ++i) {
        loads.Start<int>(
            LoadOptions{LoadKey("Activation")},
            [i, &running, &mostRunning](CancelToken& cancel) {
                const int now = ++running;
                int most = mostRunning.load();
                while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
                }
                // A transfer that ends soon after it is cancelled.
                for (int wait = 0; wait < 200 && !cancel.IsCancelled(); ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                --running;
                return i;
            },
            [&applied](int& i) { applied.push_back(i); });
        if (i % 50 == 0) QCoreApplication::processEvents();
    }
    QTRY_COMPARE(applied.size(), 1u);
    QCOMPARE(applied[0], kLoads - 1);
    QVERIFY2(mostRunning.load() <= LoadDispatcher::kDefaultHostLimit,
             qPrintable(QString::number(mostRunning.load())));
}

void LoadSchedulerTest::kindsDoNotSupersedeEachOther() {
    std::unique_ptr<LoopbackServer> server(NewServer());
    LoadScheduler loads;
    std::vector<std::string> applied;
    auto record = [&applied](std::string& body) { applied.push_back(body); };
    loads.Start<std::string>(LoadOptions{LoadKey("ResultList")}, Fetch(server->Url("/a")), record);
    loads.Start<std::string>(LoadOptions{LoadKey("Activation")}, Fetch(server->Url("/b")), record);
    loads.Start<std::string>(LoadOptions{LoadKey("MemberPage")}, Fetch(server->Url("/c")), record);
    QTRY_COMPARE(applied.size(), 3u);
    std::sort(applied.begin(), applied.end());
    QCOMPARE(applied, (std::vector<std::string>{"/a", "/b", "/c"}));
}

void LoadSchedulerTest::manyLoadsAtOnce() {
    std::unique_ptr<LoopbackServer> server(NewServer());
    LoadScheduler loads;
    std::vector<std::string> applied;
    for (int i = 0; i < 60; ++i) {
        const LoadOptions kind{{"kind" + std::to_string(i % 3)}};
        loads.Start<std::string>(kind, Fetch(server->Url("/n" + std::to_string(i))),
                                 [&applied](std::string& body) { applied.push_back(body); });
    }
    // Only the last of each kind is applied.
    QTRY_COMPARE(applied.size(), 3u);
    std::sort(applied.begin(), applied.end());
    QCOMPARE(applied, (std::vector<std::string>{"/n57", "/n58", "/n59"}));
}

void LoadSchedulerTest::destructionCancelsAndWaits() {
    std::unique_ptr<LoopbackServer> server(NewServer());
    std::atomic<int> finished{0};
    QElapsedTimer clock;
    {
        auto loads = std::make_unique<LoadScheduler>();
        for (int i = 0; i < 3; ++i) {
            const LoadOptions kind{{"kind" + std::to_string(i)}};
            auto work = Fetch(server->Url("/slow" + std::to_string(i)));
            loads->Start<std::string>(
                kind,
                [work, &finished](CancelToken& cancel) {
                    std::string body = work(cancel);
                    ++finished;
                    return body;
                },
                [](std::string&) { QFAIL("a load applied after its owner went"); });
        }
        QTest::qWait(200);
        clock.start();
    }
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished.load(), 3);  // every worker had ended before the destructor returned
    QTest::qWait(100);
}

void LoadSchedulerTest::destructionDoesNotWaitForAStuckLoad() {
    // A load that ignores its cancellation must not hold up closing, and its
    // result, arriving after its owner went, is never applied.
    std::atomic<bool> ended{false};
    QElapsedTimer clock;
    {
        LoadScheduler loads;
        loads.Start<int>(
            LoadOptions{LoadKey("ResultList")},
            [&ended](CancelToken&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                ended = true;
                return 1;
            },
            [](int&) { QFAIL("a load applied after its owner went"); });
        QTest::qWait(100);
        clock.start();
    }
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!ended);
    // Let the worker end before the test does, and any stray result arrive.
    QTRY_VERIFY_WITH_TIMEOUT(ended, 5000);
    QTest::qWait(100);
}

QTEST_GUILESS_MAIN(LoadSchedulerTest)
#include "LoadSchedulerTest.moc"
