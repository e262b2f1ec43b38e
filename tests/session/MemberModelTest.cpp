// The member list's model: what a member page's link says of itself (its
// code, its cloud, the link as it opens), the texts and roles a view reads,
// and that a check's answer changes its own row alone.

#include <QSignalSpy>
#include <QTest>

#include "session/MemberModel.h"
#include "session/QtText.h"

using namespace trevolin;

namespace {

// Builds a QString from UTF-8 bytes, so the Chinese literals in this source compare equal to the
// texts the model gives back.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Three shares; the second's shown text is not its link.
std::vector<MemberEntry> ThreeShares() {
    // The third argument is the link itself. The tests expect it back from the open role exactly
    // as written here, escapes included, while the shown text is only displayed.
    MemberEntry shown = MemberEntryOf(Q("二.zip"), Q("https://pan.baidu.com/s/1二"),
                                      "https://pan.baidu.com/s/1%B6%FE?pwd=ab12");
    // The first share's link carries a pwd code on 115, which is expected to open with password
    // added. The third has an empty name, which the tooltip rows use to check a row with no text
    // of its own.
    return {MemberEntryOf(Q("一.zip"), Q("https://115.com/s/sw1?pwd=k7Xp"),
                          "https://115.com/s/sw1?pwd=k7Xp"),
            shown, MemberEntryOf(QString(), Q("magnet:?xt=1"), "magnet:?xt=1")};
}

// Reads a cell's kOpenLinkRole as bytes and turns them into Text, so the link compares byte for
// byte with the expected one.
Text OpenRole(const MemberModel& model, int row, int column) {
    return model.index(row, column).data(MemberModel::kOpenLinkRole).toByteArray().toStdString();
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data feeds its namesake one named
// row at a time.
class MemberModelTest : public QObject {
    Q_OBJECT

  private slots:
    void linkSaysCodeCloudAndHowItOpens_data();
    void linkSaysCodeCloudAndHowItOpens();
    void rowsGiveTheirTextsAndTheLinkAsItOpens();
    void tooltipAddsWhatIsKnown_data();
    void tooltipAddsWhatIsKnown();
    void aStateChangesOnlyItsRow();
    void aNewListForgetsTheStates();
};

// Each row gives a link and what MemberEntryOf should make of it. For example, the 115 link with
// pwd=k7Xp opens with &password=k7Xp appended, while the baidu link with pwd=ab12 opens just as
// given.
void MemberModelTest::linkSaysCodeCloudAndHowItOpens_data() {
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QByteArray>("opens");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("cloud");
    QTest::newRow("115 takes its code as password")
        << QByteArray("https://115.com/s/sw1?pwd=k7Xp")
        << QByteArray("https://115.com/s/sw1?pwd=k7Xp&password=k7Xp") << QByteArray("k7Xp")
        << Q("115网盘");
    QTest::newRow("baidu's code already in place")
        << QByteArray("https://pan.baidu.com/s/1AbC?pwd=ab12")
        << QByteArray("https://pan.baidu.com/s/1AbC?pwd=ab12") << QByteArray("ab12")
        << Q("百度网盘");
    QTest::newRow("no code") << QByteArray("https://pan.quark.cn/s/9f")
                             << QByteArray("https://pan.quark.cn/s/9f") << QByteArray()
                             << Q("夸克网盘");
    // A link that is not a web address keeps its text, gets no code and falls under the catch-all
    // cloud name.
    QTest::newRow("not a web link")
        << QByteArray("javascript:alert(1)") << QByteArray("javascript:alert(1)") << QByteArray()
        << Q("其他");
}

void MemberModelTest::linkSaysCodeCloudAndHowItOpens() {
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, opens);
    QFETCH(QByteArray, code);
    QFETCH(QString, cloud);
    // The name and shown text are fixed, so only the link decides the code, cloud and open link.
    const MemberEntry entry = MemberEntryOf(Q("名称"), Q("shown"), link.toStdString());
    QCOMPARE(entry.link, link.toStdString());
    QCOMPARE(entry.openLink, opens.toStdString());
    QCOMPARE(entry.code, code.toStdString());
    QCOMPARE(entry.cloudName, cloud);
    // A new entry starts Unresolved whatever its link.
    QCOMPARE(entry.state, ShareState::Unresolved);
}

void MemberModelTest::rowsGiveTheirTextsAndTheLinkAsItOpens() {
    MemberModel model;
    model.Replace(ThreeShares());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), Q("资源名称"));
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), Q("资源地址"));
    // Column 0 shows the name and column 1 the shown text, not the link.
    QCOMPARE(model.index(1, 0).data().toString(), Q("二.zip"));
    QCOMPARE(model.index(1, 1).data().toString(), Q("https://pan.baidu.com/s/1二"));
    // Every column of a row opens the same link: the one with its code.
    for (int column = 0; column < 2; ++column) {
        QCOMPARE(OpenRole(model, 0, column), Text("https://115.com/s/sw1?pwd=k7Xp&password=k7Xp"));
        QCOMPARE(OpenRole(model, 1, column), Text("https://pan.baidu.com/s/1%B6%FE?pwd=ab12"));
    }
    QCOMPARE(model.index(2, 0).data(MemberModel::kShareStateRole).toInt(),
             static_cast<int>(ShareState::Unresolved));
    // A row past the end gives an invalid index, and Share answers nullptr for a row out of range
    // on either side.
    QVERIFY(!model.index(3, 0).isValid());
    QCOMPARE(model.Share(3), nullptr);
    QCOMPARE(model.Share(-1), nullptr);
}

// Each row sets one row's state with the note "the check's own words" and reads one cell's tip.
// The tip is the cell's text, then the cloud and state lines. The reason line appears in the Alive
// and Unknown rows but not in the Checking one.
void MemberModelTest::tooltipAddsWhatIsKnown_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("tip");
    const auto state = [](ShareState s) { return static_cast<int>(s); };
    QTest::newRow("nothing asked: the whole text")
        << 1 << 1 << state(ShareState::Unresolved) << Q("https://pan.baidu.com/s/1二");
    QTest::newRow("checking") << 1 << 0 << state(ShareState::Checking)
                              << Q("二.zip\n网盘：百度网盘\n状态：正在检查");
    QTest::newRow("alive") << 0 << 1 << state(ShareState::Alive)
                           << Q("https://115.com/s/sw1?pwd=k7Xp\n网盘：115网盘\n状态：有效\n"
                                "原因：the check's own words");
    QTest::newRow("an empty name: the lines alone")
        << 2 << 0 << state(ShareState::Unknown)
        << Q("网盘：磁力链接\n状态：") + ShareStateName(ShareState::Unknown) +
               Q("\n原因：the check's own words");
    QTest::newRow("an empty name, nothing asked: no tooltip")
        << 2 << 0 << state(ShareState::Unresolved) << QString();
}

void MemberModelTest::tooltipAddsWhatIsKnown() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, state);
    QFETCH(QString, tip);
    MemberModel model;
    model.Replace(ThreeShares());
    model.SetState(row, static_cast<ShareState>(state), Q("the check's own words"));
    const QVariant shown = model.index(row, column).data(Qt::ToolTipRole);
    // An expected empty tip means the role gives an invalid QVariant, not an empty string.
    QCOMPARE(shown.isValid(), !tip.isEmpty());
    QCOMPARE(shown.toString(), tip);
}

void MemberModelTest::aStateChangesOnlyItsRow() {
    MemberModel model;
    model.Replace(ThreeShares());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Sets the state with a note and a check time of 1234. This gives exactly one dataChanged
    // spanning row 1 from column 0 to column 1.
    model.SetState(1, ShareState::Dead, Q("分享已失效"), 1234);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex(), model.index(1, 0));
    QCOMPARE(changed[0][1].toModelIndex(), model.index(1, 1));
    QCOMPARE(model.index(1, 1).data(MemberModel::kShareStateRole).toInt(),
             static_cast<int>(ShareState::Dead));
    QCOMPARE(model.Share(1)->stateNote, Q("分享已失效"));
    QCOMPARE(model.Share(1)->checkedAtMs, 1234);
    for (int row : {0, 2}) QCOMPARE(model.Share(row)->state, ShareState::Unresolved);
    // A row that is not listed changes nothing.
    model.SetState(3, ShareState::Alive);
    model.SetState(-1, ShareState::Alive);
    QCOMPARE(changed.size(), 1);
    // No reset either: a state change never rebuilds the whole list.
    QCOMPARE(reset.size(), 0);
}

void MemberModelTest::aNewListForgetsTheStates() {
    MemberModel model;
    model.Replace(ThreeShares());
    model.SetState(0, ShareState::Alive);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Replacing the list resets the model and brings back fresh entries, so row 0 is Unresolved
    // again.
    model.Replace(ThreeShares());
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.Share(0)->state, ShareState::Unresolved);
    model.Replace({});
    QCOMPARE(model.rowCount(), 0);
}

// Runs the tests with a QCoreApplication. The moc include is needed because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(MemberModelTest)
#include "MemberModelTest.moc"
