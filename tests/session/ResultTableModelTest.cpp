// The result list's model keeps its own copy of the rows the session
// reports: rows addressed by their index in the page, one row changed at a
// time, and the tooltip that adds what is known of a row's share.

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include "session/ResultTableModel.h"

using namespace trevolin;

namespace {

// Builds a QString from UTF-8 bytes, so the Chinese literals compare equal to the model's texts.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Numbers each row's title, detail and member texts by its index. Every other field keeps
// ResultEntry's defaults, which the tests below read as Unresolved.
std::vector<ResultEntry> Rows(int count) {
    std::vector<ResultEntry> rows(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        ResultEntry& entry = rows[static_cast<std::size_t>(row)];
        entry.title = Q("标题") + QString::number(row);
        entry.detailShown = QStringLiteral("file/%1.html").arg(row);
        entry.memberShown = QStringLiteral("member/%1.html").arg(row);
    }
    return rows;
}

}  // namespace

class ResultTableModelTest : public QObject {
    Q_OBJECT

  private slots:
    void keepsItsOwnCopyOfThePage();
    void aChangedRowChangesAlone();
    void tooltipAddsWhatIsKnown();
};

void ResultTableModelTest::keepsItsOwnCopyOfThePage() {
    ResultTableModel model;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    std::vector<ResultEntry> rows = Rows(3);
    model.Replace(rows, Q("相关【C语言】资源"));
    // Changing the caller's vector after Replace leaves the model unchanged, which shows it holds
    // a copy.
    rows[1].title = Q("changed after");
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 3);
    // Column 0 shows the name passed to Replace on every row, here row 2.
    QCOMPARE(model.index(2, 0).data().toString(), Q("相关【C语言】资源"));
    QCOMPARE(model.index(1, 1).data().toString(), Q("标题1"));
    QCOMPARE(model.index(1, 2).data().toString(), Q("file/1.html"));
    QCOMPARE(model.index(1, 3).data().toString(), Q("member/1.html"));
    model.Replace({}, QString());
    QCOMPARE(model.rowCount(), 0);
    // Row answers nullptr once the list is empty.
    QCOMPARE(model.Row(0), nullptr);
}

void ResultTableModelTest::aChangedRowChangesAlone() {
    ResultTableModel model;
    model.Replace(Rows(3), Q("名"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ResultEntry dead = *model.Row(1);
    dead.state = ShareState::Dead;
    // Changing row 1 sends one dataChanged whose two ends both lie on row 1.
    model.ChangeRow(1, dead);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 1);
    QCOMPARE(changed[0][1].toModelIndex().row(), 1);
    QCOMPARE(model.index(1, 0).data(ResultTableModel::kShareStateRole).toInt(),
             static_cast<int>(ShareState::Dead));
    for (int row : {0, 2}) QCOMPARE(model.Row(row)->state, ShareState::Unresolved);
    // A row of an earlier, longer page is not listed.
    model.ChangeRow(3, dead);
    model.ChangeRow(-1, dead);
    QCOMPARE(changed.size(), 1);
    // Rows 3 and -1 are ignored without a signal, and the row count stays 3.
    QCOMPARE(model.rowCount(), 3);
}

void ResultTableModelTest::tooltipAddsWhatIsKnown() {
    ResultTableModel model;
    model.Replace(Rows(1), Q("名"));
    // With nothing known, the tip is the title alone.
    QCOMPARE(model.index(0, 1).data(Qt::ToolTipRole).toString(), Q("标题0"));
    ResultEntry known = *model.Row(0);
    known.openLink = "https://pan.baidu.com/s/1AbC?pwd=k7Xp";
    known.code = "k7Xp";
    known.cloudName = Q("百度网盘");
    known.state = ShareState::Alive;
    // Three minutes before now, so the state line reads "3 分钟前检查".
    known.checkedAtMs = QDateTime::currentMSecsSinceEpoch() - 3 * 60 * 1000;
    model.ChangeRow(0, known);
    QCOMPARE(model.index(0, 1).data(Qt::ToolTipRole).toString(),
             Q("标题0\n分享链接：https://pan.baidu.com/s/1AbC?pwd=k7Xp\n网盘：百度网盘\n"
               "提取码：k7Xp\n状态：有效（3 分钟前检查）"));
    // A verdict's reason has a line of its own.
    known.state = ShareState::Unknown;
    known.stateNote = Q("超时");
    model.ChangeRow(0, known);
    QVERIFY(model.index(0, 1).data(Qt::ToolTipRole).toString().endsWith(
        Q("状态：未能确认（3 分钟前检查）\n原因：超时")));
    known.state = ShareState::DetailFailed;
    known.stateNote = Q("详情页加载失败：404 Not Found");
    known.openLink.clear();
    known.code.clear();
    known.cloudName.clear();
    // With the link, code and cloud cleared, the tip keeps only the cell's text and a state line
    // that shows the note in place of the state's name.
    model.ChangeRow(0, known);
    QCOMPARE(model.index(0, 2).data(Qt::ToolTipRole).toString(),
             Q("file/0.html\n状态：详情页加载失败：404 Not Found"));
}

// Runs the tests with a QCoreApplication. The moc include serves the Q_OBJECT class declared here.
QTEST_GUILESS_MAIN(ResultTableModelTest)
#include "ResultTableModelTest.moc"
