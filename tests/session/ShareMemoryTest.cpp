// What the store keeps is dropped once it is no longer fresh by the share
// checker's lifetimes, kind by kind, and a stale entry the store still holds
// is not taken for known.

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "session/ShareMemory.h"
#include "store/Store.h"

using namespace trevolin;

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kStart = 1'800'000'000'000;
const Text kDetailUrl = "http://127.0.0.1:1/file/1.html";

Text LinkOf(Verdict verdict) { return std::string("https://pan.example/s/") + VerdictId(verdict); }

}  // namespace

class ShareMemoryTest : public QObject {
    Q_OBJECT

  private slots:
    void dropExpiredGoesByEachKindsLifetime();
    void staleEntriesOfTheStoreAreNotKnown();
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
    for (const auto& step : steps) {
        DropExpired(*store, kStart + step.after);
        store->Flush();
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
    store->SaveVerdict(LinkOf(Verdict::Dead), {Verdict::Dead, "gone", kStart});
    store->Flush();

    QVERIFY(StoredShareOf(store.get(), kDetailUrl, kStart + 7 * 24 * kHour - 1).has_value());
    QVERIFY(!StoredShareOf(store.get(), kDetailUrl, kStart + 7 * 24 * kHour).has_value());
    const std::optional<KnownVerdict> dead =
        StoredVerdictOf(store.get(), LinkOf(Verdict::Dead), kStart + 6 * kHour - 1);
    QVERIFY(dead.has_value());
    QCOMPARE(dead->why, QStringLiteral("gone"));
    QCOMPARE(dead->checkedAtMs, kStart);
    QVERIFY(!StoredVerdictOf(store.get(), LinkOf(Verdict::Dead), kStart + 6 * kHour).has_value());
    // Written by a clock that was ahead: proves nothing.
    QVERIFY(!StoredVerdictOf(store.get(), LinkOf(Verdict::Dead), kStart - 1).has_value());
    const StoredKnowledge known =
        StoredFor(store.get(), {kDetailUrl}, {LinkOf(Verdict::Dead)}, kStart + 7 * kHour);
    QCOMPARE(known.shares.size(), std::size_t{1});
    QVERIFY(known.verdicts.empty());
}

QTEST_GUILESS_MAIN(ShareMemoryTest)
#include "ShareMemoryTest.moc"
