// The window and the command line take a verdict the store holds alike: a
// fresh one is used by both without asking the net disk, a stale one is
// checked again by both. A verdict answers only under the rules it was made
// under.

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include "shares/RuleFingerprint.h"
#include "shares/ShareCheck.h"
#include "store/Store.h"
#include "tests/app/ClientProcess.h"
#include "tests/windows/ShareSite.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

#pragma GCC diagnostic push
// GCC 12 takes the setup's unset proxy exceptions (an empty std::optional)
// for uninitialised, a false alarm: every member has its initialiser.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
ResultSession::Setup WithStore(const Text& siteRoot, std::shared_ptr<Store> store) {
    ResultSession::Setup setup{siteRoot};
    setup.store = std::move(store);
    return setup;
}
#pragma GCC diagnostic pop

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;

// A data folder whose store holds one verdict on `link`, made `ageMs` ago
// under the rules of this process.
struct SeededStore {
    QTemporaryDir data;
    SeededStore(const std::string& link, Verdict verdict, qint64 ageMs) {
        Store::Opened opened = Store::Open(DbPath());
        if (opened.store == nullptr) return;
        opened.store->SaveVerdict(
            link,
            {verdict, "kept", QDateTime::currentMSecsSinceEpoch() - ageMs, RuleFingerprint(link)});
        opened.store->Flush();
    }
    [[nodiscard]] std::string DbPath() const {
        return data.filePath(QStringLiteral("trevolin/trevolin.db")).toStdString();
    }
};


bool Settled(ShareState state) {
    return state != ShareState::Unresolved && state != ShareState::Resolving &&
           state != ShareState::Checking;
}

}  // namespace

class CachedAnswersTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QVERIFY(UseSampleCloudRules(config_)); }
    void storedVerdictIsTakenAlike_data();
    void storedVerdictIsTakenAlike();
    void aVerdictAnswersOnlyUnderItsRules();

  private:
    QTemporaryDir config_;
};

void CachedAnswersTest::storedVerdictIsTakenAlike_data() {
    // The share of row 0 is alive on the net disk; the store says otherwise.
    QTest::addColumn<int>("kept");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<int>("said");    // the verdict both give
    QTest::addColumn<int>("checks");  // how often each asks the net disk
    const auto row = [](const char* name, Verdict kept, qint64 age, Verdict said, int checks) {
        QTest::newRow(name) << static_cast<int>(kept) << age << static_cast<int>(said) << checks;
    };
    row("dead, an hour ago", Verdict::Dead, kHour, Verdict::Dead, 0);
    row("dead, seven hours ago", Verdict::Dead, 7 * kHour, Verdict::Alive, 1);
    row("undecided, ten minutes ago", Verdict::Unknown, 10 * kMinute, Verdict::Unknown, 0);
    row("undecided, an hour ago", Verdict::Unknown, kHour, Verdict::Alive, 1);
    row("needs a code, eleven hours ago", Verdict::NeedsCode, 11 * kHour, Verdict::NeedsCode, 0);
}

void CachedAnswersTest::storedVerdictIsTakenAlike() {
    QFETCH(int, kept);
    QFETCH(qint64, ageMs);
    QFETCH(int, said);
    QFETCH(int, checks);
    ShareSite site(1);
    const std::string link = site.ShareLink(0, 0);

    // Each side has a store of its own, seeded alike: what one learns does
    // not reach the other.
    SeededStore windowData(link, static_cast<Verdict>(kept), ageMs);
    {
        Store::Opened opened = Store::Open(windowData.DbPath());
        QVERIFY(opened.store != nullptr);
        ResultSession session(WithStore(site.Root(), std::move(opened.store)));
        session.Search("x");
        QTRY_VERIFY_WITH_TIMEOUT(!session.Rows().empty() && Settled(session.Rows()[0].state),
                                 10000);
        QCOMPARE(session.Rows()[0].openLink, link);
        QCOMPARE(session.Rows()[0].state, StateOf(static_cast<Verdict>(said)));
    }
    QCOMPARE(site.Count("/s/"), checks);
    site.Clear();

    SeededStore lineData(link, static_cast<Verdict>(kept), ageMs);
    const ClientRun run = RunClient({"--check", QString::fromStdString(link)},
                                    {QStringLiteral("XDG_DATA_HOME=") + lineData.data.path()});
    // An unknown verdict says why on stderr, as it was kept.
    if (static_cast<Verdict>(said) == Verdict::Unknown) {
        QVERIFY2(run.err.startsWith(QString::fromStdString(link) + QStringLiteral(": ")),
                 qPrintable(run.err));
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    } else {
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    }
    QCOMPARE(run.OutLines(),
             QStringList{QString::fromLatin1(VerdictId(static_cast<Verdict>(said))) +
                         QStringLiteral("\tsample\t") + QString::fromStdString(link)});
    QCOMPARE(site.Count("/s/"), checks);
}

// Runs of --search --resolve on one store, each under the rules file it is
// given: the same file takes the verdict the run before made, a changed file
// or none has the share checked again, and the cloud printed is the one of
// the rules of the run, whatever the store kept.
void CachedAnswersTest::aVerdictAnswersOnlyUnderItsRules() {
    ShareSite site(1);
    QTemporaryDir data;
    QTemporaryDir changed;  // the sample rules with one needs-code marker more
    QVERIFY(changed.isValid() && QDir(changed.path()).mkpath(QStringLiteral("trevolin")));
    QFile file(changed.filePath(QStringLiteral("trevolin/clouds.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"clouds": [{"id": "sample", "name": "示例网盘", "hosts": ["127.0.0.1"],
        "paths": ["/s/"], "codeParameter": "pwd", "codeInLink": true, "check": "markers",
        "aliveMarkers": ["示例网盘分享页"], "needsCodeMarkers": ["请输入提取码", "提取码错误"]}]})");
    file.close();
    QTemporaryDir none;  // no rules file: the built-in rules alone

    const struct {
        const QTemporaryDir* config;
        const char* cloud;
        const char* status;
        int checks;  // of the share page
    } runs[] = {
        {&config_, "sample", "alive", 1}, {&config_, "sample", "alive", 0},
        {&changed, "sample", "alive", 1}, {&changed, "sample", "alive", 0},
        {&none, "other", "reachable", 1}, {&none, "other", "reachable", 0},
        {&config_, "sample", "alive", 1},
    };
    for (std::size_t i = 0; i < std::size(runs); ++i) {
        const QByteArray trace = "run " + QByteArray::number(static_cast<int>(i) + 1);
        site.Clear();
        const ClientRun run =
            RunClient({"--site", QString::fromStdString(site.Root()), "--search", "x", "--resolve"},
                      {QStringLiteral("XDG_DATA_HOME=") + data.path(),
                       QStringLiteral("XDG_CONFIG_HOME=") + runs[i].config->path()});
        QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), trace + ": " + run.err.toUtf8());
        const QStringList lines = run.OutLines();
        QVERIFY2(lines.size() == 2, trace);
        const QStringList cells = lines[1].split(QLatin1Char('\t'));
        QVERIFY2(cells.size() == 7, trace);
        QVERIFY2(cells[5] == QLatin1String(runs[i].cloud), trace + ": " + cells[5].toUtf8());
        QVERIFY2(cells[6] == QLatin1String(runs[i].status), trace + ": " + cells[6].toUtf8());
        QVERIFY2(site.Count("/s/") == runs[i].checks,
                 trace + ": " + QByteArray::number(site.Count("/s/")) + " checks");
    }
}

QTEST_MAIN(CachedAnswersTest)
#include "CachedAnswersTest.moc"
