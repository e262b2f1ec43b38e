// Loads off the window thread: the newest of a kind wins, a superseded load
// is cancelled and never applied, and destruction waits for the workers.

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <string>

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
    void destructionCancelsAndWaits();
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

    // A superseded load that already finished is dropped all the same.
    loads.Start<std::string>(BackgroundLoads::Kind::ResultList, Fetch(server->Url("/fast3")), record);
    loads.Supersede(BackgroundLoads::Kind::ResultList);
    QTest::qWait(300);
    QCOMPARE(applied.size(), 1u);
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

QTEST_GUILESS_MAIN(BackgroundLoadsTest)
#include "BackgroundLoadsTest.moc"
