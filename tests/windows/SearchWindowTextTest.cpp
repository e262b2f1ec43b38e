// Texts as a user reads them: every fixed text fits its control in the
// windows' font, and Qt's own texts are Chinese whatever the locale.

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStyleOptionButton>
#include <clocale>

#include "session/MemberModel.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/LayoutFont.h"
#include "windows/QtTranslations.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

// The width a control gives its text.
int TextRoom(QWidget* control) {
    // For a push button, the style's contents rectangle is used, since frame and padding leave the
    // text less than the widget's full width.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        // initFrom takes the button's state, rect, font metrics and palette; the text is set as
        // well so that a style sizing by text sees it.
        option.initFrom(button);
        option.text = button->text();
        return button->style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
            .width();
    }
    // For a group box, the title gets the width minus one layout left margin on each side.
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        return group->width() - 2 * group->style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    }
    // Labels and line edits use contentsRect, which excludes the frame and the contents margins.
    return control->contentsRect().width();
}

}  // namespace

class SearchWindowTextTest : public QObject {
    Q_OBJECT

  private slots:
    void everyFixedTextFitsItsControl_data();
    void everyFixedTextFitsItsControl();
    void columnHeadingsFitTheirColumns();
    void qtTextsAreChineseInTheCLocale();
};

// Rows whose text changes at run time carry a wide sample text, such as a fully spelled-out clock,
// a four-digit count or a three-digit page; other rows leave text empty and measure the control's
// current text.
void SearchWindowTextTest::everyFixedTextFitsItsControl_data() {
    QTest::addColumn<QString>("window");  // "search" or "member"
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");  // empty: the control's own text
    QTest::newRow("clock, longest") << "search"
                                    << "标签4" << LongestClockText();
    QTest::newRow("clock, spelled out")
        << "search"
        << "标签4" << Q("当前系统日期时间为：2026年12月12日15时22分44秒");
    QTest::newRow("keyword label") << "search"
                                   << "搜索标签" << QString();
    QTest::newRow("search button") << "search"
                                   << "全网搜索" << QString();
    QTest::newRow("count label") << "search"
                                 << "资源数" << QString();
    QTest::newRow("count label, four digits") << "search"
                                              << "资源数" << Q("当前找到资源数为：9990_个");
    QTest::newRow("jump label") << "search"
                                << "标签1" << QString();
    QTest::newRow("page unit") << "search"
                               << "标签2" << QString();
    QTest::newRow("jump button") << "search"
                                 << "跳转按钮" << QString();
    QTest::newRow("page label, three digits") << "search"
                                              << "标签3" << Q("当前资源页码为：【100】");
    QTest::newRow("next page button") << "search"
                                      << "下一页按钮" << QString();
    QTest::newRow("contact link") << "search"
                                  << "透明标签1" << QString();
    QTest::newRow("group link") << "search"
                                << "透明标签2" << QString();
    QTest::newRow("search group title") << "search"
                                        << "分组框1" << QString();
    QTest::newRow("default keyword") << "search"
                                     << "搜索框" << QString();
    QTest::newRow("member group title") << "member"
                                        << "分组框1" << QString();
}

void SearchWindowTextTest::everyFixedTextFitsItsControl() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, text);
    // Both windows are built for every row; the member window is given a recording opener, not a
    // real one.
    RecordingOpener opener;
    WindowUnderTest ui("http://127.0.0.1:9/");
    MemberModel shares;
    MemberWindow members(&opener, &shares);
    // Only "member" selects the member window; any other value measures the search window.
    QWidget* top = window == Q("member") ? static_cast<QWidget*>(&members) : ui.window.get();
    QWidget* widget = top->findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    // The casts are tried in turn; a control that is none of these four types leaves text empty
    // and fails the check below.
    if (text.isEmpty()) {
        if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
        if (auto* group = qobject_cast<QGroupBox*>(widget)) text = group->title();
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
    }
    QVERIFY(!text.isEmpty());
    // The text is measured in the control's own font, so a font change on a single control is
    // caught for that control.
    const int advance = QFontMetrics(widget->font()).horizontalAdvance(text);
    const int room = TextRoom(widget);
    // On failure, the message gives the text width, the room and the font's pixel size.
    QVERIFY2(advance <= room, qPrintable(QStringLiteral("%1 px of text in %2 px, font %3 px")
                                             .arg(advance)
                                             .arg(room)
                                             .arg(widget->font().pixelSize())));
}

// Each heading, plus the header margin on both sides, must fit its column's width, in both the
// result list and the member list.
void SearchWindowTextTest::columnHeadingsFitTheirColumns() {
    RecordingOpener opener;
    WindowUnderTest ui("http://127.0.0.1:9/");
    MemberModel shares;
    MemberWindow members(&opener, &shares);
    for (ReportList* list : {ui.Results(), members.List()}) {
        QHeaderView* header = list->horizontalHeader();
        // The margin is asked for with the header as the widget, so a style can answer per widget.
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int column = 0; column < list->ColumnCount(); ++column) {
            const int advance =
                QFontMetrics(header->font()).horizontalAdvance(list->Heading(column));
            QVERIFY2(advance + 2 * margin <= list->columnWidth(column),
                     qPrintable(list->Heading(column)));
        }
    }
}

// Qt's built-in texts are checked in the C locale, where no system language could supply Chinese
// on its own.
void SearchWindowTextTest::qtTextsAreChineseInTheCLocale() {
    // Both the C runtime locale and Qt's default locale are set to C, so neither can pick a
    // language from the environment.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    QVERIFY(LoadQtTranslations());
    QMessageBox box(QMessageBox::NoIcon, Q("信息："), Q("正在添加，请选择QQ"), QMessageBox::Ok);
    // The standard Ok button's text comes from the loaded Qt translations.
    QCOMPARE(box.button(QMessageBox::Ok)->text(), Q("确定"));
    // The search box's own context menu too.
    WindowUnderTest ui("http://127.0.0.1:9/");
    // createStandardContextMenu returns a new menu that the caller owns; the unique_ptr deletes
    // it.
    std::unique_ptr<QMenu> menu(ui.KeywordBox()->createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        // Separators are skipped because their text is empty.
        if (!action->isSeparator()) texts << action->text();
    }
    QVERIFY2(texts.join(QString()).contains(Q("复制")), qPrintable(texts.join(Q(" | "))));
    // The English text must also be absent, so a menu that mixes both languages fails too.
    QVERIFY2(!texts.join(QString()).contains(Q("Copy")), qPrintable(texts.join(Q(" | "))));
}

QTEST_MAIN(SearchWindowTextTest)
#include "SearchWindowTextTest.moc"
