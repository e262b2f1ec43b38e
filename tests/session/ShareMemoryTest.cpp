// What the store keeps is dropped once it is no longer fresh by the share
// checker's lifetimes, kind by kind, and a stale entry the store still holds
// is not taken for known. A verdict answers only under the rule it was made
// under, and a kept share is read with today's rules.

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "session/ShareMemory.h"
#include "shares/RuleFingerprint.h"
#include "store/Store.h"

using namespace trevolin;

namespace {

// Times here are in milliseconds, the unit of the store's checkedAtMs and of the clocks passed in;
// each step is kStart plus an offset.
constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kStart = 1'800'000'000'000;
const Text kDetailUrl = "http://127.0.0.1:1/file/1.html";

// Each verdict gets a link of its own, so one store holds a verdict of every kind at once and each
// can be looked up apart.
Text LinkOf(Verdict verdict) { return std::string("https://pan.example/s/") + VerdictId(verdict); }

}  // namespace

class ShareMemoryTest : public QObject {
    Q_OBJECT

  private slots:
    void dropExpiredGoesByEachKindsLifetime();
    void staleEntriesOfTheStoreAreNotKnown();
    void aVerdictAnswersOnlyUnderItsRule();
    void aKeptShareIsReadWithTodaysRules_data();
    void aKeptShareIsReadWithTodaysRules();
};

void ShareMemoryTest::dropExpiredGoesByEachKindsLifetime() {
    QTemporaryDir dir;
    const std::unique_ptr<Store> store =
        Store::Open(dir.filePath(QStringLiteral("trevolin.db")).toStdString()).store;
    QVERIFY(store != nullptr);
    store->SaveShare(kDetailUrl,
                     {"https://pan.example/s/1", "https://pan.example/s/1", "", "x", kStart});
    for (const Verdict verdict : kEveryVerdict)
        store->SaveVerdict(LinkOf(verdict), {verdict, "", kStart});

    // Each time the store is tidied: what is left of it then.
    const struct {
        // Offset past kStart at which DropExpired runs; share and verdicts list what must still be
        // in the store afterwards.
        qint64 after;
        bool share;
        std::vector<Verdict> verdicts;
    } steps[] = {
        {30 * kMinute - 1, true, {kEveryVerdict, std::end(kEveryVerdict)}},
        {30 * kMinute,
         true,
         {Verdict::Alive, Verdict::Reachable, Verdict::Dead, Verdict::NeedsCode}},
        {6 * kHour - 1,
         true,
         {Verdict::Alive, Verdict::Reachable, Verdict::Dead, Verdict::NeedsCode}},
        {6 * kHour, true, {Verdict::Alive, Verdict::Reachable, Verdict::NeedsCode}},
        {12 * kHour, true, {Verdict::Alive}},
        {24 * kHour, true, {}},
        {7 * 24 * kHour - 1, true, {}},
        {7 * 24 * kHour, false, {}},
    };
    // The steps tidy one store in order, so an entry dropped at one step stays dropped, and the
    // kept lists only shrink. Each lifetime edge is tried one millisecond before and at the edge:
    // Dead, saved at kStart, survives 6 hours minus 1 and is gone at 6 hours.
    for (const auto& step : steps) {
        DropExpired(*store, kStart + step.after);
        store->Flush();
        // Labels a failing step by its offset in minutes, for example 6 * kHour gives "360 min".
        const QByteArray at = QByteArray::number(step.after / kMinute) + " min";
        QVERIFY2(store->ShareOf(kDetailUrl).has_value() == step.share, at.constData());
        for (const Verdict verdict : kEveryVerdict) {
            const bool kept = std::find(step.verdicts.begin(), step.verdicts.end(), verdict) !=
                              step.verdicts.end();
            QVERIFY2(store->VerdictOf(LinkOf(verdict)).has_value() == kept,
                     (at + ": " + VerdictId(verdict)).constData());
        }
    }
}

void ShareMemoryTest::staleEntriesOfTheStoreAreNotKnown() {
    QTemporaryDir dir;
    const std::unique_ptr<Store> store =
        Store::Open(dir.filePath(QStringLiteral("trevolin.db")).toStdString()).store;
    QVERIFY(store != nullptr);
    store->SaveShare(kDetailUrl,
                     {"https://pan.example/s/1", "https://pan.example/s/1", "", "x", kStart});
    store->SaveVerdict(LinkOf(Verdict::Dead),
                       {Verdict::Dead, "gone", kStart, RuleFingerprint(LinkOf(Verdict::Dead))});
    store->Flush();

    // StoredShareOf judges age against the time it is given and drops nothing; a share stands
    // seven days, so it is read one millisecond before and not at the edge.
    QVERIFY(StoredShareOf(store.get(), kDetailUrl, kStart + 7 * 24 * kHour - 1).has_value());
    QVERIFY(!StoredShareOf(store.get(), kDetailUrl, kStart + 7 * 24 * kHour).has_value());
    const std::optional<KnownVerdict> dead =
        StoredVerdictOf(store.get(), LinkOf(Verdict::Dead), kStart + 6 * kHour - 1);
    QVERIFY(dead.has_value());
    QCOMPARE(dead->why, QStringLiteral("gone"));
    QCOMPARE(dead->checkedAtMs, kStart);
    // A Dead verdict stands six hours from checkedAtMs.
    QVERIFY(!StoredVerdictOf(store.get(), LinkOf(Verdict::Dead), kStart + 6 * kHour).has_value());
    // Written by a clock that was ahead: proves nothing.
    QVERIFY(!StoredVerdictOf(store.get(), LinkOf(Verdict::Dead), kStart - 1).has_value());
    // Seven hours on, the share is still under its seven days while the Dead verdict is past its
    // six hours, so one share and no verdict come back.
    const StoredKnowledge known =
        StoredFor(store.get(), {kDetailUrl}, {LinkOf(Verdict::Dead)}, kStart + 7 * kHour);
    QCOMPARE(known.shares.size(), std::size_t{1});
    QVERIFY(known.verdicts.empty());
}

// A verdict kept under another rule, or before rules had prints, is not
// known, in the store or in memory.
void ShareMemoryTest::aVerdictAnswersOnlyUnderItsRule() {
    QTemporaryDir dir;
    const std::unique_ptr<Store> store =
        Store::Open(dir.filePath(QStringLiteral("trevolin.db")).toStdString()).store;
    QVERIFY(store != nullptr);
    const Text link = LinkOf(Verdict::Alive);
    const std::string now = RuleFingerprint(link);
    const qint64 at = kStart + kMinute;
    // A memory with no store and a clock fixed one minute after the save, well inside every
    // lifetime, so only the print decides.
    ShareMemory memory({}, [at] { return at; });
    // The current print, an empty one, the current print with a character added, and the print of
    // another link's rule; only an exact match answers.
    for (const std::string& print : {now, std::string(), now + "0", RuleFingerprint("magnet:?")}) {
        const QByteArray trace = QByteArray("print \"") + print.c_str() + '"';
        // Each round overwrites the same link's verdict, so the checks see only this round's
        // print.
        store->SaveVerdict(link, {Verdict::Alive, "ok", kStart, print});
        store->Flush();
        const bool answers = print == now;
        QVERIFY2(StoredVerdictOf(store.get(), link, at).has_value() == answers, trace);
        QVERIFY2(StoredFor(store.get(), {}, {link}, at).verdicts.size() == (answers ? 1u : 0u),
                 trace);
        // The same verdict handed to memory must be judged by the same rule as the store's copy.
        memory.Take({{}, {{link, KnownVerdict{Verdict::Alive, "ok", kStart, print}}}});
        QVERIFY2(memory.VerdictOf(link).has_value() == answers, trace);
    }
}

// Each row keeps a share whose open link and cloud were worked out by other rules; the expected
// open link and cloud are what today's rules make of the kept link and code. In the first row the
// host is no net disk now, so the bare link and "other" come back; in the second it is, so
// ?pwd=ab12 is added and the cloud is baidu.
void ShareMemoryTest::aKeptShareIsReadWithTodaysRules_data() {
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QByteArray>("keptOpenLink");
    QTest::addColumn<QByteArray>("keptCloud");
    QTest::addColumn<QByteArray>("openLink");
    QTest::addColumn<QByteArray>("cloud");
    // Kept under a rules file that named the host a net disk taking the code in the link.
    QTest::newRow("a net disk no more")
        << QByteArray("https://pan.example/s/1") << QByteArray("https://pan.example/s/1?pwd=ab12")
        << QByteArray("sample") << QByteArray("https://pan.example/s/1") << QByteArray("other");
    // Kept under a rules file that did not know the net disk.
    QTest::newRow("a net disk now")
        << QByteArray("https://pan.baidu.com/s/1AbC") << QByteArray("https://pan.baidu.com/s/1AbC")
        << QByteArray("other") << QByteArray("https://pan.baidu.com/s/1AbC?pwd=ab12")
        << QByteArray("baidu");
}

void ShareMemoryTest::aKeptShareIsReadWithTodaysRules() {
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, keptOpenLink);
    QFETCH(QByteArray, keptCloud);
    QFETCH(QByteArray, openLink);
    QFETCH(QByteArray, cloud);
    QTemporaryDir dir;
    const std::unique_ptr<Store> store =
        Store::Open(dir.filePath(QStringLiteral("trevolin.db")).toStdString()).store;
    QVERIFY(store != nullptr);
    store->SaveShare(kDetailUrl, {link.toStdString(), keptOpenLink.toStdString(), "ab12",
                                  keptCloud.toStdString(), kStart});
    store->Flush();
    // Read at the moment of saving, so age plays no part; link and code come back as kept while
    // open link and cloud are read afresh.
    const std::optional<ResolvedShare> share = StoredShareOf(store.get(), kDetailUrl, kStart);
    QVERIFY(share.has_value());
    QCOMPARE(share->link, link.toStdString());
    QCOMPARE(share->code, Text("ab12"));
    QCOMPARE(share->openLink, openLink.toStdString());
    QCOMPARE(share->cloud, cloud.toStdString());
}

QTEST_GUILESS_MAIN(ShareMemoryTest)
#include "ShareMemoryTest.moc"
