// Loads off the window thread: the newest of a kind wins, a superseded load
// is cancelled and never applied, a load that throws is a failed load, the
// pool bounds the threads, and destruction neither waits for nor applies a
// load that will not end.

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/BackgroundLoads.h"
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
        script.push_back(Step::Send(HttpResponse(200, "OK", request.target)));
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

class BackgroundLoadsTest : public QObject {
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
};

void BackgroundLoadsTest::newestOfAKindWins() {
    std::unique_ptr<LoopbackServer> server(NewServer());
    BackgroundLoads loads;
    std::vector<std::string> applied;
    auto record = [&applied](std::string& body) { applied.push_back(body); };
    loads.Start<std::string>(BackgroundLoads::Kind::ResultList, Fetch(server->Url("/slow1")), record);
    loads.Start<std::string>(BackgroundLoads::Kind::ResultList, Fetch(server->Url("/fast2")), record);
    QVERIFY(loads.Pending(BackgroundLoads::Kind::ResultList));
    QTRY_COMPARE(applied.size(), 1u);
    QCOMPARE(applied[0], std::string("/fast2"));
    QVERIFY(!loads.Pending(BackgroundLoads::Kind::ResultList));
    QTest::qWait(300);
    QCOMPARE(applied.size(), 1u);
}

void BackgroundLoadsTest::supersededAfterItsWorkEnded() {
    // The worker has finished and its result waits in the window thread's
    // queue when a newer load (here: none) supersedes it; it is dropped.
    BackgroundLoads loads;
    std::atomic<bool> workDone{false};
    int applied = 0;
    loads.Start<int>(
        BackgroundLoads::Kind::ResultList,
        [&workDone](CancelToken&) {
            workDone = true;
            return 1;
        },
        [&applied](int&) { ++applied; });
    // No events are processed while waiting, so the result cannot be applied yet.
    while (!workDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loads.Supersede(BackgroundLoads::Kind::ResultList);
    QTest::qWait(200);
    QCOMPARE(applied, 0);
}

void BackgroundLoadsTest::throwingLoadIsAFailedLoad() {
    BackgroundLoads loads;
    std::vector<std::string> applied;
    auto record = [&applied](std::string& body) { applied.push_back(body); };
    loads.Start<std::string>(
        BackgroundLoads::Kind::ResultList,
        [](CancelToken&) -> std::string { throw std::runtime_error("boom"); }, record, "failed");
    loads.Start<std::string>(
        BackgroundLoads::Kind::Activation, [](CancelToken&) -> std::string { throw std::bad_alloc(); },
        record, "out of memory");
    QTRY_COMPARE(applied.size(), 2u);
    std::sort(applied.begin(), applied.end());
    QCOMPARE(applied, (std::vector<std::string>{"failed", "out of memory"}));
    QVERIFY(!loads.Pending(BackgroundLoads::Kind::ResultList));
    QVERIFY(!loads.Pending(BackgroundLoads::Kind::Activation));
}

void BackgroundLoadsTest::burstOfLoadsStaysWithinThePool() {
    // Like holding an arrow key through 500 rows: each load supersedes the
    // one before while it is still running.
    BackgroundLoads loads;
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::vector<int> applied;
    constexpr int kLoads = 500;
    for (int i = 0; i < kLoads; ++i) {
        loads.Start<int>(
            BackgroundLoads::Kind::Activation,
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
    QVERIFY2(mostRunning.load() <= BackgroundLoads::kMaxThreads,
             qPrintable(QString::number(mostRunning.load())));
}

void BackgroundLoadsTest::kindsDoNotSupersedeEachOther() {
    std::unique_ptr<LoopbackServer> server(NewServer());
    BackgroundLoads loads;
    std::vector<std::string> applied;
    auto record = [&applied](std::string& body) { applied.push_back(body); };
    loads.Start<std::string>(BackgroundLoads::Kind::ResultList, Fetch(server->Url("/a")), record);
    loads.Start<std::string>(BackgroundLoads::Kind::Activation, Fetch(server->Url("/b")), record);
    loads.Start<std::string>(BackgroundLoads::Kind::MemberPage, Fetch(server->Url("/c")), record);
    QTRY_COMPARE(applied.size(), 3u);
    std::sort(applied.begin(), applied.end());
    QCOMPARE(applied, (std::vector<std::string>{"/a", "/b", "/c"}));
}

void BackgroundLoadsTest::manyLoadsAtOnce() {
    std::unique_ptr<LoopbackServer> server(NewServer());
    BackgroundLoads loads;
    std::vector<std::string> applied;
    for (int i = 0; i < 60; ++i) {
        const auto kind = static_cast<BackgroundLoads::Kind>(i % 3);
        loads.Start<std::string>(kind, Fetch(server->Url("/n" + std::to_string(i))),
                                 [&applied](std::string& body) { applied.push_back(body); });
    }
    // Only the last of each kind is applied.
    QTRY_COMPARE(applied.size(), 3u);
    std::sort(applied.begin(), applied.end());
    QCOMPARE(applied, (std::vector<std::string>{"/n57", "/n58", "/n59"}));
}

void BackgroundLoadsTest::destructionCancelsAndWaits() {
    std::unique_ptr<LoopbackServer> server(NewServer());
    std::atomic<int> finished{0};
    QElapsedTimer clock;
    {
        auto loads = std::make_unique<BackgroundLoads>();
        for (int i = 0; i < 3; ++i) {
            const auto kind = static_cast<BackgroundLoads::Kind>(i);
            auto work = Fetch(server->Url("/slow" + std::to_string(i)));
            loads->Start<std::string>(
                kind, [work, &finished](CancelToken& cancel) {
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

void BackgroundLoadsTest::destructionDoesNotWaitForAStuckLoad() {
    // A load that ignores its cancellation must not hold up closing, and its
    // result, arriving after its owner went, is never applied.
    std::atomic<bool> ended{false};
    QElapsedTimer clock;
    {
        BackgroundLoads loads;
        loads.Start<int>(
            BackgroundLoads::Kind::ResultList,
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

QTEST_GUILESS_MAIN(BackgroundLoadsTest)
#include "BackgroundLoadsTest.moc"
