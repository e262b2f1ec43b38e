// A net disk that answers 200 and then trickles its page holds up neither
// the rows of other net disks nor its own rows past the check's deadline:
// they say 未能确认 once it passes.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/LoopbackServer.h"
#include "tests/windows/AppTestSupport.h"
#include "tests/windows/ShareSite.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

// Two bytes every 50 ms, for far longer than the check's one second.
Script Trickle() {
    Script script{Step::Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                             "Content-Length: 100000\r\n\r\n")};
    for (int i = 0; i < 200; ++i) {
        script.push_back(Step::Send("ab"));
        script.push_back(Step::Pause(50));
    }
    return script;
}

}  // namespace

class SlowNetDiskTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void trickleEndsAtTheDeadlineAndDelaysNoOtherNetDisk();

  private:
    QTemporaryDir config_;
    LoopbackServer slow_{[](const RecordedRequest&) { return Trickle(); }};
};

void SlowNetDiskTest::initTestCase() {
    // Rows 1 and 3 of the first page belong to the slow net disk, whose
    // checks go to the trickling server; the others to the site's own.
    QVERIFY(config_.isValid() && QDir(config_.path()).mkpath(QStringLiteral("trevolin")));
    QFile rules(config_.filePath(QStringLiteral("trevolin/clouds.json")));
    QVERIFY(rules.open(QIODevice::WriteOnly));
    std::string base = slow_.Url("");
    if (!base.empty() && base.back() == '/') base.pop_back();
    rules.write((R"({"defaults": {"deadlineSeconds": 1}, "clouds": [
        {"id": "slow", "name": "慢网盘", "hosts": ["127.0.0.1"], "paths": ["/s/0-1", "/s/0-3"],
         "check": "markers", "base": ")" +
                 base + R"("},
        {"id": "sample", "name": "示例网盘", "hosts": ["127.0.0.1"], "paths": ["/s/"],
         "codeParameter": "pwd", "codeInLink": true, "check": "markers",
         "aliveMarkers": ["示例网盘分享页"]}]})")
                    .c_str());
    rules.close();
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
}

void SlowNetDiskTest::trickleEndsAtTheDeadlineAndDelaysNoOtherNetDisk() {
    ShareSite site;
    WindowUnderTest ui(site.Root(), true);
    QElapsedTimer clock;
    clock.start();
    SearchAndWait(ui, Q("x"), 5);
    const auto settled = [&ui](int row) {
        const ShareState state = StateOf(ui, row);
        return state != ShareState::Unresolved && state != ShareState::Resolving &&
               state != ShareState::Checking;
    };
    // The other net disk's rows are done while the slow one still trickles.
    QTRY_VERIFY_WITH_TIMEOUT(settled(0) && settled(2) && settled(4), 5000);
    QCOMPARE(StateOf(ui, 0), ShareState::Alive);
    QCOMPARE(StateOf(ui, 2), ShareState::Dead);
    QCOMPARE(StateOf(ui, 4), ShareState::Alive);
    QVERIFY(!settled(1) && !settled(3));

    // The slow rows end at their deadline, not at the end of the trickle.
    QTRY_VERIFY_WITH_TIMEOUT(settled(1) && settled(3), 5000);
    QCOMPARE(StateOf(ui, 1), ShareState::Unknown);
    QCOMPARE(StateOf(ui, 3), ShareState::Unknown);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(static_cast<int>(slow_.Requests().size()), 2);
}

QTEST_MAIN(SlowNetDiskTest)
#include "SlowNetDiskTest.moc"
