// Detail and member pages that fail or arrive cut short are shown as
// failures: a note at the row names what went wrong, a line on stderr says
// it too, a link that arrived whole before the cut still opens, and the
// member window lists the shares that did arrive and says in its list why
// there are no more, until the next selection's member page.

#include <QRegularExpression>
#include <atomic>

#include "site/SitePages.h"
#include "tests/support/LoopbackServer.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/ListNotice.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

// How the server answers for detail or member pages.
enum class Answer { Whole, CutBeforeLink, CutAfterLink, CutAfterThreeShares, NotFoundWithBody };

// The sample site's page for `target`, answered as `answer` says: a cut
// announces the whole length and closes the connection early.
Script Answered(const std::string& target, const std::string& root, Answer answer) {
    const site::SitePage page = site::Respond(target, root);
    const std::string headers = "Content-Type: text/html; charset=gbk\r\n";
    const std::string whole = RawResponse(200, "OK", page.body, headers);
    const std::size_t bodyStart = whole.size() - page.body.size();
    auto cutAt = [&](std::size_t inBody) {
        return Script{Step::Send(whole.substr(0, bodyStart + inBody)), Step::Close()};
    };
    switch (answer) {
        case Answer::Whole:
            return {Step::Send(whole)};
        case Answer::CutBeforeLink:
            return cutAt(page.body.find("<div align="));
        case Answer::CutAfterLink: {
            const std::size_t href = page.body.find("<a href=\"") + 9;
            return cutAt(page.body.find('"', href) + 3);
        }
        case Answer::CutAfterThreeShares: {
            // Five navigation items, then three shares, then part of the fourth.
            std::size_t at = 0;
            for (int item = 0; item < 9; ++item) at = page.body.find("<li><a href=", at) + 1;
            return cutAt(at + 4);
        }
        case Answer::NotFoundWithBody:
            return {Step::Send(RawResponse(404, "Not Found", page.body, headers))};
    }
    return {};
}

class FailingSite {
  public:
    FailingSite(Answer details, Answer members)
        : members_(members), server_([this, details](const RecordedRequest& request) {
              const std::string root = server_.Url("/");
              if (request.target.rfind("/file/", 0) == 0)
                  return Answered(request.target, root, details);
              if (request.target.rfind("/member/", 0) == 0)
                  return Answered(request.target, root, members_.load());
              return Answered(request.target, root, Answer::Whole);
          }) {}

    std::string Root() const { return server_.Url("/"); }
    void AnswerMembers(Answer members) { members_ = members; }

  private:
    std::atomic<Answer> members_;
    LoopbackServer server_;
};

ListNotice* MemberNotice(const WindowUnderTest& ui) {
    return ui.window->Members()->List()->findChild<ListNotice*>(QStringLiteral("listNotice"));
}

// The notice lies in the list's own area, under the rows that are listed.
void VerifyNoticeUnderTheRows(const WindowUnderTest& ui) {
    ReportList* list = ui.window->Members()->List();
    const QRect notice = MemberNotice(ui)->geometry();
    QVERIFY(list->viewport()->rect().contains(notice));
    const int rows = list->model()->rowCount();
    if (rows > 0) {
        QVERIFY(notice.top() > list->visualRect(list->model()->index(rows - 1, 0)).bottom());
    }
}

}  // namespace

class PageFailureTest : public QObject {
    Q_OBJECT

  private slots:
    void failuresAreShownAtTheRow_data();
    void failuresAreShownAtTheRow();
    void memberWindowSaysWhyUntilTheNextSelection();
};

void PageFailureTest::failuresAreShownAtTheRow_data() {
    QTest::addColumn<int>("details");
    QTest::addColumn<int>("members");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("note");    // empty: none
    QTest::addColumn<int>("shares");      // rows of the member window; -1: the whole page's
    QTest::addColumn<QString>("logged");  // what stderr says; empty: nothing

    const QString cut = Q("713 读取数据失败!");
    QTest::newRow("detail cut before its link")
        << int(Answer::CutBeforeLink) << int(Answer::Whole) << false << Q("详情页加载失败：") + cut
        << -1 << "detail page .* failed: " + cut;
    QTest::newRow("detail cut after its link")
        << int(Answer::CutAfterLink) << int(Answer::Whole) << true << QString() << -1
        << "detail page .* failed: " + cut;
    QTest::newRow("detail 404 with a link in its body")
        << int(Answer::NotFoundWithBody) << int(Answer::Whole) << false
        << Q("详情页加载失败：404 Not Found") << -1 << Q("detail page .* failed: 404 Not Found");
    QTest::newRow("member page cut short")
        << int(Answer::Whole) << int(Answer::CutAfterThreeShares) << true
        << Q("会员页加载失败：") + cut << 3 << "member page .* failed: " + cut;
    QTest::newRow("member 404 with shares in its body")
        << int(Answer::Whole) << int(Answer::NotFoundWithBody) << true
        << Q("会员页加载失败：404 Not Found") << 0 << Q("member page .* failed: 404 Not Found");
}

void PageFailureTest::failuresAreShownAtTheRow() {
    QFETCH(int, details);
    QFETCH(int, members);
    QFETCH(bool, opens);
    QFETCH(QString, note);
    QFETCH(int, shares);
    QFETCH(QString, logged);
    FailingSite site(static_cast<Answer>(details), static_cast<Answer>(members));
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("C语言"), 10);
    if (!logged.isEmpty()) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));

    constexpr int kRow = 3;
    ui.ClickRow(kRow);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    if (opens) {
        QTRY_COMPARE(ui.opener.opened, std::vector<Text>{ShareLinkOfRow(ui, site.Root(), kRow)});
    }
    if (!note.isEmpty()) {
        QTRY_VERIFY(Note(ui)->isVisible());
        QTRY_COMPARE(Note(ui)->text(), note);
    }
    if (shares >= 0) {
        QCOMPARE(ui.window->Members()->List()->RowCount(), shares);
    } else {
        QVERIFY(ui.window->Members()->List()->RowCount() >= 6);
    }
    // A member page's failure is said in the member window too.
    const bool memberFailed = note.startsWith(Q("会员页"));
    QCOMPARE(MemberNotice(ui)->isVisible(), memberFailed);
    if (memberFailed) {
        QCOMPARE(MemberNotice(ui)->text(), note);
        VerifyNoticeUnderTheRows(ui);
    }
    QTest::qWait(200);  // nothing more arrives
    QCOMPARE(ui.opener.opened.size(), opens ? 1u : 0u);
    QCOMPARE(Note(ui)->isVisible(), !note.isEmpty());
}

void PageFailureTest::memberWindowSaysWhyUntilTheNextSelection() {
    FailingSite site(Answer::Whole, Answer::NotFoundWithBody);
    WindowUnderTest ui(site.Root());
    SearchAndWait(ui, Q("C语言"), 10);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(Q("member page .* failed: 404")));
    ui.ClickRow(1);
    QTRY_VERIFY(ui.window->Members() != nullptr && ui.window->Members()->isVisible());
    QTRY_VERIFY(MemberNotice(ui)->isVisible());
    QCOMPARE(MemberNotice(ui)->text(), Q("会员页加载失败：404 Not Found"));
    QCOMPARE(ui.window->Members()->List()->RowCount(), 0);
    // Centred in the empty list.
    const QRect area = ui.window->Members()->List()->viewport()->rect();
    QVERIFY(qAbs(MemberNotice(ui)->geometry().center().y() - area.center().y()) <= 1);

    // It stays while the window is in use, until the next member page is in.
    QTest::qWait(RowNote::kShownMs + 200);
    QVERIFY(MemberNotice(ui)->isVisible());
    site.AnswerMembers(Answer::Whole);
    ui.ClickRow(2);
    QTRY_VERIFY(ui.window->Members()->List()->RowCount() >= 6);
    QVERIFY(!MemberNotice(ui)->isVisible());
}

QTEST_MAIN(PageFailureTest)
#include "PageFailureTest.moc"
