// The window and the command line take a verdict the store holds alike: a
// fresh one is used by both without asking the net disk, a stale one is
// checked again by both.

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include "shares/ShareCheck.h"
#include "store/Store.h"
#include "tests/app/ClientProcess.h"
#include "tests/windows/ShareSite.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;

// A data folder whose store holds one verdict on `link`, made `ageMs` ago.
struct SeededStore {
    QTemporaryDir data;
    SeededStore(const std::string& link, Verdict verdict, qint64 ageMs) {
        Store::Opened opened = Store::Open(DbPath());
        if (opened.store == nullptr) return;
        opened.store->SaveVerdict(link,
                                  {verdict, "kept", QDateTime::currentMSecsSinceEpoch() - ageMs});
        opened.store->Flush();
    }
    [[nodiscard]] std::string DbPath() const {
        return data.filePath(QStringLiteral("trevolin/trevolin.db")).toStdString();
    }
};

ShareState StateOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::Alive:
            return ShareState::Alive;
        case Verdict::Reachable:
            return ShareState::Reachable;
        case Verdict::Dead:
            return ShareState::Dead;
        case Verdict::NeedsCode:
            return ShareState::NeedsCode;
        case Verdict::Unknown:
            break;
    }
    return ShareState::Unknown;
}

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
        ResultSession session({site.Root(), {}, std::move(opened.store)});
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

QTEST_MAIN(CachedAnswersTest)
#include "CachedAnswersTest.moc"
