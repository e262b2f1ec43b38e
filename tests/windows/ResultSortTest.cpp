// How a result list sorts by a column heading: texts as people read them,
// the numbers in them as numbers (第2份 before 第10份, not by character code),
// column 0 by the share's state and then by title, equal texts in the site's
// order; both for the page shown and for the filter bar's rows loaded, which
// come in the order their pages arrived.

#include <QLocale>
#include <QTest>
#include <vector>

#include "session/ResultTableModel.h"
#include "windows/ResultViewProxy.h"

using namespace trevolin;

Q_DECLARE_METATYPE(ResultViewProxy::Rows)

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Row i has `texts[i]` in every text column, is listed i-th by the site and,
// for the rows loaded, has a share of its own.
std::vector<ResultEntry> Rows(const QStringList& texts, const QList<int>& states = {}) {
    std::vector<ResultEntry> rows;
    for (int i = 0; i < texts.size(); ++i) {
        ResultEntry row;
        row.title = row.detailShown = row.memberShown = texts[i];
        row.openLink = "https://pan.example.com/s/" + std::to_string(i);
        row.state = i < states.size() ? static_cast<ShareState>(states[i]) : ShareState::Unresolved;
        row.page = 1;
        row.placeOnPage = i;
        rows.push_back(row);
    }
    return rows;
}

// The site's place of each row shown, top to bottom: row i of Rows() is i.
QList<int> Shown(const QAbstractItemModel& view) {
    QList<int> places;
    for (int row = 0; row < view.rowCount(); ++row) {
        const qlonglong order =
            view.index(row, 0).data(ResultTableModel::kSiteOrderRole).toLongLong();
        places << static_cast<int>(order % 100000) - 1;
    }
    return places;
}

constexpr int kAlive = static_cast<int>(ShareState::Alive);
constexpr int kDead = static_cast<int>(ShareState::Dead);

}  // namespace

class ResultSortTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void sortsByColumn_data();
    void sortsByColumn();
    void rowsLoadedComeInTheSiteOrder();
};

void ResultSortTest::initTestCase() {
    // The order of scripts is the locale's: Chinese puts 汉字 before Latin letters.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

void ResultSortTest::sortsByColumn_data() {
    QTest::addColumn<ResultViewProxy::Rows>("rows");
    QTest::addColumn<QStringList>("texts");  // in the site's order
    QTest::addColumn<QList<int>>("states");  // ShareState of each row; none: Unresolved
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<int>>("shown");  // the rows top to bottom, as their place in `texts`

    const QStringList parts = {Q("第2份"), Q("第10份"), Q("第1份")};
    const QStringList mixed = {
        Q("C语言 第10份.pdf"), Q("资料 第3份"), Q("C语言 第2份.pdf"),
        Q("abc 10"),           Q("abc 9"),      Q("C语言 第2份.pdf"),
    };
    for (const ResultViewProxy::Rows rows :
         {ResultViewProxy::Rows::Page, ResultViewProxy::Rows::Loaded}) {
        const auto row = [rows](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", name,
                                 rows == ResultViewProxy::Rows::Page ? "page" : "loaded")
                   << rows;
        };
        row("numbers as numbers") << parts << QList<int>{} << 1 << false << QList<int>{2, 0, 1};
        row("numbers as numbers, descending")
            << parts << QList<int>{} << 1 << true << QList<int>{1, 0, 2};
        row("no column: the site's order")
            << parts << QList<int>{} << -1 << false << QList<int>{0, 1, 2};
        row("Chinese and ASCII, equal titles in the site's order")
            << mixed << QList<int>{} << 1 << false << QList<int>{1, 4, 3, 2, 5, 0};
        row("every text column") << mixed << QList<int>{} << 3 << false
                                 << QList<int>{1, 4, 3, 2, 5, 0};
        row("equal titles only") << QStringList{Q("同名"), Q("同名"), Q("同名")} << QList<int>{}
                                 << 1 << false << QList<int>{0, 1, 2};
        row("column 0: state, then title as a number")
            << parts << QList<int>{kDead, kAlive, kAlive} << 0 << false << QList<int>{2, 1, 0};
        row("column 0, descending")
            << parts << QList<int>{kDead, kAlive, kAlive} << 0 << true << QList<int>{0, 1, 2};
        row("column 0, equal states and titles in the site's order")
            << QStringList{Q("第2份"), Q("第2份"), Q("第1份"), Q("第2份")}
            << QList<int>{kAlive, kDead, kAlive, kAlive} << 0 << false << QList<int>{2, 0, 3, 1};
    }
}

void ResultSortTest::sortsByColumn() {
    QFETCH(ResultViewProxy::Rows, rows);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, states);
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QList<int>, shown);
    ResultTableModel model;
    model.Replace(Rows(texts, states), Q("资源"));
    ResultViewProxy view(rows);
    view.setSourceModel(&model);
    view.SetSort(column, descending);
    QCOMPARE(Shown(view), shown);
}

void ResultSortTest::rowsLoadedComeInTheSiteOrder() {
    // Page 2 arrived before page 1.
    std::vector<ResultEntry> second = Rows({Q("第3份"), Q("第1份")});
    for (ResultEntry& row : second) {
        row.page = 2;
        row.openLink += "-2";  // shares of their own, not those of page 1
    }
    ResultTableModel model;
    model.Append(second);
    ResultViewProxy view(ResultViewProxy::Rows::Loaded);
    view.setSourceModel(&model);
    model.Append(Rows({Q("第10份"), Q("第2份")}));
    const auto titles = [&view] {
        QStringList shown;
        for (int row = 0; row < view.rowCount(); ++row) {
            shown << view.index(row, 1).data().toString();
        }
        return shown;
    };
    QCOMPARE(titles(), QStringList({Q("第10份"), Q("第2份"), Q("第3份"), Q("第1份")}));

    view.SetSort(0, false);
    QCOMPARE(titles(), QStringList({Q("第1份"), Q("第2份"), Q("第3份"), Q("第10份")}));
    // A row whose verdict arrives moves to its place among the others.
    ResultEntry dead = *model.Row(2);
    dead.state = ShareState::Dead;
    model.ChangeRow(2, dead);
    ResultEntry alive = *model.Row(0);
    alive.state = ShareState::Alive;
    model.ChangeRow(0, alive);
    QCOMPARE(titles(), QStringList({Q("第3份"), Q("第1份"), Q("第2份"), Q("第10份")}));

    view.SetSort(-1, false);
    QCOMPARE(titles(), QStringList({Q("第10份"), Q("第2份"), Q("第3份"), Q("第1份")}));
}

QTEST_MAIN(ResultSortTest)
#include "ResultSortTest.moc"
