// The filter bar's rules over a fixed set of rows: which rows each choice of
// words, net disk and state keeps, and the order the state column sorts by.

#include <QTest>
#include <algorithm>
#include <vector>

#include "session/RowFilter.h"

using namespace trevolin;

namespace {

// One row of the fixed table: its title, the net disk name (empty while not resolved) and its
// check state.
struct Row {
    const char* title;
    const char* cloud;
    ShareState state;
};

// A row's index in this array is the id that every expected kept string names, so reordering or
// inserting rows changes all the expectations in the data table.
const Row kRows[] = {
    {"Python 入门教程 第1版.pdf", "百度网盘", ShareState::Alive},    // 0
    {"python 进阶 视频合集", "夸克网盘", ShareState::Reachable},     // 1
    {"C语言程序设计（第二版）", "百度网盘", ShareState::NeedsCode},  // 2
    {"PYTHON　面试题　汇总", "阿里云盘", ShareState::Dead},          // 3 ideographic spaces
    {"机器学习 实战 Python 源码", "", ShareState::Checking},         // 4 not resolved yet
    {"数据结构与算法 C语言版", "夸克网盘", ShareState::Unknown},     // 5
    {"深度学习 入门", "百度网盘", ShareState::DetailFailed},         // 6
};

// Runs each table row through Accepts in array order and joins the kept indices with commas, so
// expectations are always ascending; when nothing is kept the result is the empty string, as for
// "rust".
QString Kept(const RowFilter& filter) {
    QStringList kept;
    for (int row = 0; row < static_cast<int>(std::size(kRows)); ++row) {
        const Row& r = kRows[row];
        if (filter.Accepts(QString::fromUtf8(r.title), QString::fromUtf8(r.cloud), r.state)) {
            kept << QString::number(row);
        }
    }
    return kept.join(QLatin1Char(','));
}

}  // namespace

class RowFilterTest : public QObject {
    Q_OBJECT

  private slots:
    void keepsTheRowsItSays_data();
    void keepsTheRowsItSays();
    void stateChoicesKeepTheirIds();
    void stateColumnSortsAliveFirstAndDeadLast();
};

// Each row gives the words typed, the net disk (empty for any), the state choice as an int, the
// kept ids and whether the filter counts as empty. For example, "python -视频" first keeps 0,1,3,4,
// the rows that hold python in any letter case, and then drops row 1, which holds 视频, leaving
// 0,3,4.
void RowFilterTest::keepsTheRowsItSays_data() {
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("cloud");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("empty");
    // The state column is typed int, so each StateChoice is cast here and cast back before the
    // filter is built.
    const int any = static_cast<int>(StateChoice::Any);
    QTest::newRow("nothing chosen") << ""
                                    << "" << any << "0,1,2,3,4,5,6" << true;
    // A tab and an ideographic space count as blanks too: the input parses to no words, so all
    // rows stay and the filter reports itself empty.
    QTest::newRow("blanks only") << " \t　"
                                 << "" << any << "0,1,2,3,4,5,6" << true;
    QTest::newRow("letter case ignored") << "python"
                                         << "" << any << "0,1,3,4" << false;
    QTest::newRow("every word") << "Python 入门"
                                << "" << any << "0" << false;
    QTest::newRow("words in any order") << "入门 python"
                                        << "" << any << "0" << false;
    QTest::newRow("a word left out") << "python -视频"
                                     << "" << any << "0,3,4" << false;
    QTest::newRow("left out, letter case ignored") << "-PYTHON"
                                                   << "" << any << "2,5,6" << false;
    // The dash alone is dropped rather than read as leaving out an empty word, so only C语言
    // filters, keeping rows 2 and 5.
    QTest::newRow("a lone dash is no word") << "- C语言"
                                            << "" << any << "2,5" << false;
    QTest::newRow("ideographic space parts words") << "C语言　程序"
                                                   << "" << any << "2" << false;
    QTest::newRow("Chinese as typed") << "学习"
                                      << "" << any << "4,6" << false;
    QTest::newRow("no row holds it") << "rust"
                                     << "" << any << "" << false;
    QTest::newRow("one net disk") << ""
                                  << "百度网盘" << any << "0,2,6" << false;
    QTest::newRow("net disk and words") << "python"
                                        << "夸克网盘" << any << "1" << false;
    QTest::newRow("有效") << ""
                          << "" << static_cast<int>(StateChoice::Alive) << "0" << false;
    QTest::newRow("有效或可访问") << ""
                                  << "" << static_cast<int>(StateChoice::AliveOrReachable) << "0,1"
                                  << false;
    QTest::newRow("需提取码") << ""
                              << "" << static_cast<int>(StateChoice::NeedsCode) << "2" << false;
    // Only Dead is excluded, so Checking, Unknown and DetailFailed rows stay and just row 3 goes.
    QTest::newRow("未失效: all but dead")
        << ""
        << "" << static_cast<int>(StateChoice::NotDead) << "0,1,2,4,5,6" << false;
    QTest::newRow("all three") << "python"
                               << "百度网盘" << static_cast<int>(StateChoice::Alive) << "0"
                               << false;
}

void RowFilterTest::keepsTheRowsItSays() {
    QFETCH(QString, words);
    QFETCH(QString, cloud);
    QFETCH(int, state);
    QFETCH(QString, kept);
    QFETCH(bool, empty);
    // The words pass through ParseTitleWords exactly as typed; the last member is left at its
    // default.
    const RowFilter filter{ParseTitleWords(words), cloud, static_cast<StateChoice>(state), {}};
    QCOMPARE(Kept(filter), kept);
    // Empty is expected to be true only for the two rows with no words, no net disk and Any.
    QCOMPARE(filter.Empty(), empty);
}

void RowFilterTest::stateChoicesKeepTheirIds() {
    // The ids are what the settings keep: each reads back as its choice, and
    // a damaged one as none.
    QStringList names;
    // The names collected here must come out in the order kEveryStateChoice lists the choices.
    for (StateChoice choice : kEveryStateChoice) {
        QCOMPARE(StateChoiceOfId(StateChoiceId(choice)), std::optional(choice));
        names << StateChoiceName(choice);
    }
    QCOMPARE(names, QStringList({QStringLiteral("全部状态"), QStringLiteral("有效"),
                                 QStringLiteral("有效或可访问"), QStringLiteral("需提取码"),
                                 QStringLiteral("未失效")}));
    // A trailing blank makes the id unknown, so ids are expected to match exactly.
    QCOMPARE(StateChoiceOfId(QStringLiteral("alive ")), std::nullopt);
    QCOMPARE(StateChoiceOfId(QString()), std::nullopt);
}

void RowFilterTest::stateColumnSortsAliveFirstAndDeadLast() {
    std::vector<ShareState> states = {
        ShareState::Dead,      ShareState::Unknown, ShareState::Checking, ShareState::NeedsCode,
        ShareState::Reachable, ShareState::Alive,   ShareState::NoLink,   ShareState::Resolving};
    // stable_sort keeps input order among states of equal rank, and the input is arranged so that
    // even tied ranks would still give the expected sequence.
    std::stable_sort(states.begin(), states.end(), [](ShareState a, ShareState b) {
        return StateSortRank(a) < StateSortRank(b);
    });
    const std::vector<ShareState> sorted = {
        ShareState::Alive,     ShareState::Reachable, ShareState::NeedsCode, ShareState::Checking,
        ShareState::Resolving, ShareState::Unknown,   ShareState::NoLink,    ShareState::Dead};
    QVERIFY(states == sorted);
}

QTEST_GUILESS_MAIN(RowFilterTest)
#include "RowFilterTest.moc"
