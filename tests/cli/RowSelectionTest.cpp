// Which rows --match, --cloud, --status and --unique keep, and which pages
// --pages asks for, over fixed values.

#include <QTest>

#include "cli/PageSpan.h"
#include "cli/RowSelection.h"

using namespace trevolin;

namespace {

// Every QString in this file is built from UTF-8 bytes, so the Chinese titles and match words are
// the characters as typed.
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

// Registers the vector type with Qt's meta-type system so addColumn and QFETCH can carry the
// expected row indexes.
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
    void pagesAskedAsCountsCome_data();
    void pagesAskedAsCountsCome();
};

// Each row gives the filters and the indexes into kRows that SelectRows must return, in kRows
// order; an empty match, empty lists and false filter nothing.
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
    // Every word must occur in the title, case ignored: rows 0, 2 and 6 hold both "linux" and
    // "教程", while row 3 lacks "linux" and rows 1 and 7 lack "教程".
    row("every word, any case", "linux 教程", {}, {}, false, {0, 2, 6});
    // A word after a minus drops titles holding it: of the linux rows 0, 1, 2, 6 and 7, row 1 has
    // "视频" and row 2 has "合集".
    row("a word left out", "linux -视频 -合集", {}, {}, false, {0, 6, 7});
    row("Chinese as typed", "打不开", {}, {}, false, {4, 5});
    row("one cloud", "", {"quark"}, {}, false, {1, 6});
    row("two clouds", "", {"quark", "magnet"}, {}, false, {1, 6, 7});
    row("rows without a share have no cloud", "", {"other"}, {}, false, {});
    row("one state", "", {}, {"alive"}, false, {0, 2});
    row("states, failed pages among the unknown", "", {}, {"needs-code", "unknown"}, false,
        {3, 4, 5, 7});
    // Across the lists every filter must hold, within a list any id does: baidu rows 0, 2 and 3
    // each carry one of the two states.
    row("cloud and state both", "", {"baidu"}, {"alive", "needs-code"}, false, {0, 2, 3});
    // Row 2 repeats row 0's share and row 6 repeats row 1's, so both go; rows 4 and 5 have equal,
    // empty links yet both stay.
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
    // Only clouds, states and unique need each row's share; a title match alone leaves NeedsShares
    // false, as in the first four rows.
    QCOMPARE(selection.NeedsShares(), !clouds.isEmpty() || !statuses.isEmpty() || unique);
}

// IdList splits the text on commas, trims blanks and drops empty items, keeping the order and the
// case given.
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

// AfterPage reads the first page's count and gives pages from first + 1 to the smaller of first +
// pages - 1 and the count. Example: first 2, pages 20, count 6 gives 3 to min(21, 6) = 6.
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
    // With the first page already at INT_MAX there is no later page number, so the span is empty
    // whatever the count.
    QTest::newRow("no later page number") << 2147483647 << 20 << QByteArray("1e30") << 0 << -1;
    // first + pages - 1 would pass INT_MAX, so the last page is held at 2147483647 instead.
    QTest::newRow("the sum would overflow")
        << 2147483640 << 20 << QByteArray("1e30") << 2147483641 << 2147483647;
}

// The pages asked for once the first page came whole with its count.
void RowSelectionTest::pagesAsked() {
    QFETCH(int, first);
    QFETCH(int, pages);
    QFETCH(QByteArray, countText);
    QFETCH(int, from);
    QFETCH(int, to);
    PagesToAsk toAsk(first, pages);
    const PageSpan span = toAsk.AfterPage(countText.toStdString());
    // An empty span is checked by its size alone; its bounds are not fixed by these rows.
    if (to < from) {
        QCOMPARE(span.Size(), 0);
        return;
    }
    QCOMPARE(span.from, from);
    QCOMPARE(span.to, to);
}

// One PagesToAsk takes each count in turn; each call asks only for pages past those already asked,
// up to the new count and never past first + pages - 1.
void RowSelectionTest::pagesAskedAsCountsCome_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("pages");
    // The count texts of the pages that came whole, in the order they came,
    // the first page's first.
    QTest::addColumn<QList<QByteArray>>("counts");
    // What each of them let the run ask for: "from-to", or "" for nothing.
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("a later count raises the last page")
        << 1 << 20 << QList<QByteArray>{"3", "3", "5", "5", "5", "5"}
        << QStringList{"2-3", "", "4-5", "", "", ""};
    // With 4 pages wanted the last page is 4: count 2 asks 2-2, then count 9 asks only 3-4.
    QTest::newRow("raised, never past the pages wanted")
        << 1 << 4 << QList<QByteArray>{"2", "9", "9", "9"} << QStringList{"2-2", "3-4", "", ""};
    QTest::newRow("a smaller count lowers nothing")
        << 1 << 20 << QList<QByteArray>{"6", "2", "1", "6"} << QStringList{"2-6", "", "", ""};
    QTest::newRow("a missing count lowers nothing")
        << 1 << 20 << QList<QByteArray>{"4", "", "", ""} << QStringList{"2-4", "", "", ""};
    QTest::newRow("a garbled count lowers nothing")
        << 1 << 20 << QList<QByteArray>{"4", "abc", "-7", "4"} << QStringList{"2-4", "", "", ""};
    QTest::newRow("the first page without a count")
        << 3 << 20 << QList<QByteArray>{""} << QStringList{""};
    QTest::newRow("a garbled first count") << 1 << 20 << QList<QByteArray>{"x1"} << QStringList{""};
    QTest::newRow("raised by the last page asked")
        << 2 << 20 << QList<QByteArray>{"4", "4", "7", "7", "7", "7"}
        << QStringList{"3-4", "", "5-7", "", "", ""};
    // From page 5 with 3 pages wanted the last page is 7; count 5 reaches nothing new, while count
    // 8 asks 6-7.
    QTest::newRow("from a later page")
        << 5 << 3 << QList<QByteArray>{"5", "8"} << QStringList{"", "6-7"};
}

// Each page that comes may let further pages be asked for, each page once.
void RowSelectionTest::pagesAskedAsCountsCome() {
    QFETCH(int, first);
    QFETCH(int, pages);
    QFETCH(QList<QByteArray>, counts);
    QFETCH(QStringList, asked);
    PagesToAsk toAsk(first, pages);
    QStringList said;
    for (const QByteArray& count : counts) {
        const PageSpan span = toAsk.AfterPage(count.toStdString());
        said << (span.Size() == 0 ? QString()
                                  : QStringLiteral("%1-%2").arg(span.from).arg(span.to));
    }
    QCOMPARE(said, asked);
}

QTEST_GUILESS_MAIN(RowSelectionTest)
#include "RowSelectionTest.moc"
