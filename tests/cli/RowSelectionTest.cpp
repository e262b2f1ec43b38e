// Which rows --match, --cloud, --status and --unique keep, and which pages
// --pages asks for, over fixed values.

#include <QTest>

#include "cli/PageSpan.h"
#include "cli/RowSelection.h"

using namespace trevolin;

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The rows in the site's order: title, share as it opens, cloud, status.
const std::vector<SelectableRow> kRows = {
    {Q("Linux 教程 PDF"), Q("https://pan.baidu.com/s/1A?pwd=k7Xp"), Q("baidu"), Q("alive")},
    {Q("linux 视频"), Q("https://pan.quark.cn/s/q1"), Q("quark"), Q("dead")},
    {Q("Linux 教程 合集"), Q("https://pan.baidu.com/s/1A?pwd=k7Xp"), Q("baidu"), Q("alive")},
    {Q("Windows 教程"), Q("https://pan.baidu.com/s/1B"), Q("baidu"), Q("needs-code")},
    {Q("详情页打不开"), Q(""), Q(""), Q("unknown")},
    {Q("又一个打不开的"), Q(""), Q(""), Q("unknown")},
    {Q("LINUX 教程"), Q("https://pan.quark.cn/s/q1"), Q("quark"), Q("dead")},
    {Q("磁力 linux"), Q("magnet:?xt=urn:btih:c12f"), Q("magnet"), Q("unknown")},
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<std::size_t>)

class RowSelectionTest : public QObject {
    Q_OBJECT

  private slots:
    void keptRows_data();
    void keptRows();
    void idLists_data();
    void idLists();
    void pagesAsked_data();
    void pagesAsked();
};

void RowSelectionTest::keptRows_data() {
    QTest::addColumn<QString>("match");
    QTest::addColumn<QStringList>("clouds");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<bool>("unique");
    QTest::addColumn<std::vector<std::size_t>>("kept");
    const auto row = [](const char* name, const char* match, QStringList clouds,
                        QStringList statuses, bool unique, std::vector<std::size_t> kept) {
        QTest::newRow(name) << Q(match) << clouds << statuses << unique << kept;
    };
    row("nothing chosen", "", {}, {}, false, {0, 1, 2, 3, 4, 5, 6, 7});
    row("every word, any case", "linux 教程", {}, {}, false, {0, 2, 6});
    row("a word left out", "linux -视频 -合集", {}, {}, false, {0, 6, 7});
    row("Chinese as typed", "打不开", {}, {}, false, {4, 5});
    row("one cloud", "", {"quark"}, {}, false, {1, 6});
    row("two clouds", "", {"quark", "magnet"}, {}, false, {1, 6, 7});
    row("rows without a share have no cloud", "", {"other"}, {}, false, {});
    row("one state", "", {}, {"alive"}, false, {0, 2});
    row("states, failed pages among the unknown", "", {}, {"needs-code", "unknown"}, false,
        {3, 4, 5, 7});
    row("cloud and state both", "", {"baidu"}, {"alive", "needs-code"}, false, {0, 2, 3});
    row("one row a share, the first", "", {}, {}, true, {0, 1, 3, 4, 5, 7});
    row("rows without a link are never one share", "", {}, {"unknown"}, true, {4, 5, 7});
    // The rows the filters keep are made unique, so a later row of a share
    // stands in for an earlier one they dropped.
    row("unique among the rows kept", "教程 -PDF", {}, {}, true, {2, 3, 6});
}

void RowSelectionTest::keptRows() {
    QFETCH(QString, match);
    QFETCH(QStringList, clouds);
    QFETCH(QStringList, statuses);
    QFETCH(bool, unique);
    QFETCH(std::vector<std::size_t>, kept);
    const RowSelection selection{ParseTitleWords(match), clouds, statuses, unique};
    QCOMPARE(SelectRows(selection, kRows), kept);
    QCOMPARE(selection.NeedsShares(), !clouds.isEmpty() || !statuses.isEmpty() || unique);
}

void RowSelectionTest::idLists_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("unknown");
    QTest::newRow("one") << Q("baidu") << QStringList{"baidu"} << QString();
    QTest::newRow("blanks and empty items")
        << Q(" baidu, ,quark,") << QStringList{"baidu", "quark"} << QString();
    QTest::newRow("the first unknown")
        << Q("quark,Baidu,nope") << QStringList{"quark", "Baidu", "nope"} << Q("Baidu");
    QTest::newRow("nothing") << Q(" , ") << QStringList{} << QString();
}

// Ids are matched as the rules spell them.
void RowSelectionTest::idLists() {
    QFETCH(QString, given);
    QFETCH(QStringList, ids);
    QFETCH(QString, unknown);
    QCOMPARE(IdList(given), ids);
    QCOMPARE(FirstUnknownId(ids, {"baidu", "quark", "magnet"}), unknown);
}

void RowSelectionTest::pagesAsked_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QByteArray>("countText");  // code page 936
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");  // below `from`: none
    QTest::newRow("within the count") << 1 << 3 << QByteArray("6") << 2 << 3;
    QTest::newRow("up to the last page") << 2 << 20 << QByteArray("6") << 3 << 6;
    QTest::newRow("ends on the last page") << 4 << 3 << QByteArray("6") << 5 << 6;
    QTest::newRow("one page") << 1 << 1 << QByteArray("6") << 2 << 1;
    QTest::newRow("first past the count") << 8 << 5 << QByteArray("6") << 9 << 8;
    QTest::newRow("a part page counts") << 1 << 20 << QByteArray("2.5") << 2 << 3;
    QTest::newRow("no count") << 1 << 20 << QByteArray("") << 2 << 1;
    QTest::newRow("full-width digits") << 1 << 20 << QByteArray("\xa3\xb3") << 2 << 3;  // ３
    QTest::newRow("no later page number") << 2147483647 << 20 << QByteArray("1e30") << 0 << -1;
    QTest::newRow("the sum would overflow")
        << 2147483640 << 20 << QByteArray("1e30") << 2147483641 << 2147483647;
}

void RowSelectionTest::pagesAsked() {
    QFETCH(int, first);
    QFETCH(int, pages);
    QFETCH(QByteArray, countText);
    QFETCH(int, from);
    QFETCH(int, to);
    const PageSpan span = PagesAfterFirst(first, pages, countText.toStdString());
    if (to < from) {
        QCOMPARE(span.Size(), 0);
        return;
    }
    QCOMPARE(span.from, from);
    QCOMPARE(span.to, to);
}

QTEST_GUILESS_MAIN(RowSelectionTest)
#include "RowSelectionTest.moc"
