// 设置: opened by Ctrl+, and the row menu, and by itself when there is no
// site; what it saves is checked first, kept in the store and used by the
// next loads of the running window; 测试连接 says what a search would find.

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <mutex>

#include "session/SecretStore.h"
#include "session/Settings.h"
#include "store/Store.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RecordingProxy.h"
#include "tests/support/SiteScript.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/SettingsDialog.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

// The search for C语言 that 测试连接 and the window's first search make.
const std::string kFirstSearch = "/search.asp?wd=C%D3%EF%D1%D4";

std::shared_ptr<Store> OpenStore(const QTemporaryDir& dir) {
    return Store::Open(dir.filePath(QStringLiteral("trevolin/trevolin.db")).toStdString()).store;
}

SettingsDialog* Dialog(const WindowUnderTest& ui) { return ui.window->SettingsWindow(); }

template <class T>
T* InDialog(const WindowUnderTest& ui, const char* name) {
    return Dialog(ui)->findChild<T*>(QString::fromUtf8(name));
}

QLineEdit* SiteField(const WindowUnderTest& ui) { return InDialog<QLineEdit>(ui, "siteField"); }
QLineEdit* ProxyField(const WindowUnderTest& ui) { return InDialog<QLineEdit>(ui, "proxyField"); }

// Ctrl+, on the window, as a person presses it.
void PressCtrlComma(const WindowUnderTest& ui) {
    ui.window->activateWindow();
    (void)QTest::qWaitForWindowActive(ui.window.get());
    QTest::keyClick(ui.KeywordBox(), Qt::Key_Comma, Qt::ControlModifier);
}

void OpenDialog(const WindowUnderTest& ui) {
    PressCtrlComma(ui);
    QTRY_VERIFY(Dialog(ui) != nullptr && Dialog(ui)->isVisible());
}

// Replaces a field's text and presses Enter in it.
void EnterIn(QLineEdit* field, const QString& text) {
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

// A port nobody listens on (discard), as the other window tests use it; a
// port just given out and taken back could go to a parallel test's server.
std::string ClosedPortRoot() { return "http://127.0.0.1:9/"; }

// A described site's rules as 设置 lists them; nothing is fetched.
SiteRules DescribedRules(const char* name, const char* file) {
    SiteRules rules;
    rules.name = name;
    rules.root = "http://127.0.0.1:9/";
    rules.probe = "电影";
    rules.file = file;
    return rules;
}

// 设置 on its own, with scripted testers and a keyring in memory.
struct ServerDialog {
    std::shared_ptr<MemoryKeyring> keyring = std::make_shared<MemoryKeyring>();
    std::mutex mutex;
    std::vector<std::pair<ServerSetting, QString>> tested;  // what the tester was asked
    SourceHealth answer{SourceHealth::State::Ok, "正常：频道 1 个"};
    std::atomic<bool> hold{false};  // the tester waits while set
    std::atomic<int> started{0};
    // The described sites listed, those turned off as the dialog opens, and
    // what their tester was asked and answers.
    std::vector<SiteRules> sites;
    std::vector<QString> sitesOff;
    bool siteTester = true;
    std::vector<std::string> sitesTested;  // their files; under `mutex`
    SourceHealth siteAnswer{SourceHealth::State::Ok, "正常：10 行，标题 10、链接 10、时间 10，末页 37"};
    std::atomic<int> siteTestsStarted{0};
    std::optional<SettingsValues> saved;
    std::unique_ptr<SettingsDialog> dialog;

    void Open(std::vector<ServerSetting> servers = {}) {
        SettingsValues shown;
        shown.siteRoot = "http://127.0.0.1:9/";
        shown.servers = std::move(servers);
        shown.sitesOff = sitesOff;
        SiteTools siteTools{sites, nullptr};
        if (siteTester) {
            siteTools.tester = [this](const SiteRules& rules) {
                ++siteTestsStarted;
                while (hold) QThread::msleep(5);
                std::lock_guard lock(mutex);
                sitesTested.push_back(rules.file);
                return siteAnswer;
            };
        }
        ServerTools tools{[this](const ServerSetting& server, const QString& password) {
                              ++started;
                              while (hold) QThread::msleep(5);
                              std::lock_guard lock(mutex);
                              tested.emplace_back(server, password);
                              return answer;
                          },
                          keyring};
        dialog = std::make_unique<SettingsDialog>(shown, ProxyEnvironment{}, nullptr, tools,
                                                  siteTools);
        QObject::connect(dialog.get(), &SettingsDialog::saved,
                         [this](const SettingsValues& values) { saved = values; });
        dialog->show();
    }
    ~ServerDialog() {
        hold = false;
        dialog.reset();
    }
    template <class T>
    T* Find(const char* name) const {
        return dialog->findChild<T*>(QString::fromUtf8(name));
    }
    QLineEdit* Field(const char* name) const { return Find<QLineEdit>(name); }
    QLabel* Label(const char* name) const { return Find<QLabel>(name); }
    void Click(const char* name) const { Find<QPushButton>(name)->click(); }
    // Types into a field as a person does, replacing what it holds: Chinese
    // comes from the input method, as a committed string.
    void Type(const char* name, const QString& text) const {
        QLineEdit* field = Field(name);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QApplication::sendEvent(field, &typed);
    }
    void AddServer(const QString& url, const QString& user = {}, const QString& password = {}) {
        Click("addServer");
        Type("serverUrl", url);
        if (!user.isEmpty()) Type("serverUser", user);
        if (!password.isEmpty()) Type("serverPassword", password);
    }
};

}  // namespace

class SettingsDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void opensWithTheSiteSelected();
    void ctrlCommaAndTheRowMenuOpenIt();
    void enterSavesAndTheNextSearchUsesIt();
    void aRunsOwnSiteIsSavedOnlyWhenChanged();
    void refusedFieldsKeepTheDialogOpen_data();
    void refusedFieldsKeepTheDialogOpen();
    void savedProxyCarriesTheNextLoads();
    void switchesAreTheRowMenus();
    void testConnectionCountsRows();
    void testConnectionSaysWhyNot();
    void testConnectionWantsAResultPage_data();
    void testConnectionWantsAResultPage();
    void aChangedFieldDropsTheTestResult();
    void internationalNamesAreSavedInAsciiForm();
    void fieldsHoldAtMost2048Characters();
    void theSiteHintIsWhollyShown();
    void escapeClosesTheDialogOnly();
    void withoutASiteTheDialogOpensAtStart();
    void serversAreAddedSwitchedAndRemoved();
    void serverTestSaysTheAnswer_data();
    void serverTestSaysTheAnswer();
    void aKeptPasswordIsShownAsSetAndUsedByTheTest();
    void anEditDropsARunningServerTest();
    void badServerAddressesKeepTheDialogOpen_data();
    void badServerAddressesKeepTheDialogOpen();
    void withoutAKeyringThePasswordServesThisRunOnly();
    void theDialogWithServersFitsASmallScreen();
    void describedSitesAreListedOnOrOff();
    void describedSiteTestSaysTheAnswer_data();
    void describedSiteTestSaysTheAnswer();
    void aRunningSiteTestEndsWithItsSiteOrTheDialog();
    void withoutDescribedSitesTheBoxSaysSo();
};

void SettingsDialogTest::opensWithTheSiteSelected() {
    const std::string root = "http://127.0.0.1:9/";
    WindowUnderTest ui(root);
    OpenDialog(ui);
    QCOMPARE(Dialog(ui)->windowTitle(), Q("设置"));
    QVERIFY(Dialog(ui)->isModal());
    QTRY_COMPARE(QApplication::focusWidget(), SiteField(ui));
    QCOMPARE(SiteField(ui)->text(), QString::fromStdString(root));
    QCOMPARE(SiteField(ui)->selectedText(), QString::fromStdString(root));
    // The environment's proxy is an empty field.
    QCOMPARE(ProxyField(ui)->text(), QString());
}

void SettingsDialogTest::ctrlCommaAndTheRowMenuOpenIt() {
    site::SampleSite site;
    WindowUnderTest ui(site.Root());
    OpenDialog(ui);
    SettingsDialog* first = Dialog(ui);
    // Asked again while it is open, the same dialog comes forward.
    ui.window->OpenSettings();
    QCOMPARE(Dialog(ui), first);
    first->reject();
    QTRY_VERIFY(Dialog(ui) == nullptr);

    SearchAndWait(ui, Q("abc"), 10);
    RightClickRow(ui, 0);
    QList<QAction*> items = ResultMenu(ui)->actions();
    QCOMPARE(items.last()->objectName(), Q("openSettings"));
    QCOMPARE(items.last()->text(), Q("设置…"));
    Trigger(ui, "openSettings");
    QTRY_VERIFY(Dialog(ui) != nullptr && Dialog(ui)->isVisible());
}

// Enter in the site field saves: the store keeps the site, the page shown
// stays, and the next search goes to the new site.
void SettingsDialogTest::enterSavesAndTheNextSearchUsesIt() {
    site::SampleSite first;
    site::SampleSite second;
    QTemporaryDir data;
    const std::shared_ptr<Store> store = OpenStore(data);
    WindowUnderTest ui(first.Root(), false, store);
    SearchAndWait(ui, Q("abc"), 10);
    const QString countShown = ui.CountLabel()->text();
    const QString detailShown = ui.Results()->CellText(0, 2);

    OpenDialog(ui);
    // Without its closing "/", which the check adds.
    QString typed = QString::fromStdString(second.Root());
    typed.chop(1);
    EnterIn(SiteField(ui), typed);
    QTRY_VERIFY(Dialog(ui) == nullptr);
    QCOMPARE(ui.window->UserSettings().Value(Settings::SiteRoot), second.Root());
    QCOMPARE(ui.window->UserSettings().Value(Settings::Proxy), std::string());
    QCOMPARE(ui.Results()->CellText(0, 2), detailShown);
    QCOMPARE(ui.CountLabel()->text(), countShown);
    QVERIFY(second.RequestedTargets().empty());

    // The rows shown still open on the site they came from.
    ui.ClickRow(0);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    QCOMPARE(CountTargets(first, "/" + ToText(detailShown)), 1);

    first.ClearLog();
    SearchAndWait(ui, Q("abc"), 10);
    QCOMPARE(second.RequestedTargets(), std::vector<std::string>{"/search.asp?wd=abc"});
    QCOMPARE(CountTargets(first, "/search.asp"), 0);

    // Kept in the store for the next run.
    store->Flush();
    Settings later(OpenStore(data));
    QCOMPARE(later.Value(Settings::SiteRoot), second.Root());
}

// A window started with --site and --proxy shows them in 设置; saving a
// switch there must not make them every later run's site and proxy.
void SettingsDialogTest::aRunsOwnSiteIsSavedOnlyWhenChanged() {
    QTemporaryDir data;
    const std::shared_ptr<Store> store = OpenStore(data);
    SearchWindowSetup setup{"http://127.0.0.1:9/", kAccount1, kAccount2, kGroupLink};
    setup.autoCheck = false;
    setup.store = store;
    setup.proxy.fixed = "127.0.0.1:10";
    WindowUnderTest ui(std::move(setup));
    OpenDialog(ui);
    QCOMPARE(ProxyField(ui)->text(), Q("127.0.0.1:10"));
    InDialog<QCheckBox>(ui, "hideDead")->setChecked(true);
    QTest::keyClick(SiteField(ui), Qt::Key_Return);
    QTRY_VERIFY(Dialog(ui) == nullptr);
    store->Flush();
    Settings kept(OpenStore(data));
    QVERIFY(kept.Value(Settings::HideDead));
    QCOMPARE(kept.Value(Settings::SiteRoot), std::string());
    QCOMPARE(kept.Value(Settings::Proxy), std::string());

    // Changed in the dialog, each is kept.
    OpenDialog(ui);
    SiteField(ui)->setText(Q("http://127.0.0.1:11/"));
    EnterIn(ProxyField(ui), QString());
    QTRY_VERIFY(Dialog(ui) == nullptr);
    store->Flush();
    Settings changed(OpenStore(data));
    QCOMPARE(changed.Value(Settings::SiteRoot), std::string("http://127.0.0.1:11/"));
    QCOMPARE(changed.Value(Settings::Proxy), std::string());
    QVERIFY(ui.window->Session().Proxy().fromEnvironment);
}

void SettingsDialogTest::refusedFieldsKeepTheDialogOpen_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QStringList>("environment");  // NAME=value
    QTest::addColumn<QString>("siteProblem");
    QTest::addColumn<QString>("proxyProblem");
    const QString good = Q("http://127.0.0.1:9/");
    const auto site = [&](const char* name, const char* given, const char* why) {
        QTest::newRow(name) << Q(given) << QString() << QStringList() << Q(why) << QString();
    };
    site("empty site", "", "请填写站点地址");
    site("ftp site", "ftp://example.com/", "须以 http:// 或 https:// 开头");
    site("no scheme", "example.com", "须以 http:// 或 https:// 开头");
    site("no host", "http:///path", "网址中缺少主机名");
    site("query", "http://example.com/?a=1", "须是站点的根地址，不能带 ? 或 #");
    site("blank inside", "http://exa mple.com/", "不是有效的网址，例如 http://example.com/");
    site("host and port only", "127.0.0.1:8930", "不是有效的网址，例如 http://example.com/");
    site("outside GBK", "http://例子.com/😀/", "含有 GBK 无法表示的字符");
    const auto proxy = [&](const char* name, const char* given, const char* why) {
        QTest::newRow(name) << good << Q(given) << QStringList() << QString() << Q(why);
    };
    proxy("socks proxy", "socks5://127.0.0.1:1080", "只能使用 http:// 代理");
    proxy("no port", "proxy.example", "缺少端口号");
    proxy("port 0", "proxy.example:0", "端口号须为 1 到 65535 之间的数字");
    proxy("bad host", "proxy example:3128", "主机名或地址无效");
    proxy("path", "proxy.example:3128/path", "代理地址不能带路径");
    QTest::newRow("empty proxy, bad variable")
        << good << QString() << QStringList{Q("http_proxy=socks5://127.0.0.1:1080")} << QString()
        << Q("环境变量 http_proxy 的代理无法使用：只能使用 http:// 代理");
    QTest::newRow("both refused") << Q("file:///etc") << Q("h:99999") << QStringList()
                                  << Q("须以 http:// 或 https:// 开头")
                                  << Q("端口号须为 1 到 65535 之间的数字");
}

// A refused field says why beside it, the dialog stays open and nothing is
// saved or applied; mending the field saves.
void SettingsDialogTest::refusedFieldsKeepTheDialogOpen() {
    QFETCH(QString, site);
    QFETCH(QString, proxy);
    QFETCH(QStringList, environment);
    QFETCH(QString, siteProblem);
    QFETCH(QString, proxyProblem);
    ProxyEnvironment variables;
    for (const QString& variable : environment) {
        if (variable.startsWith(Q("http_proxy="))) variables.httpProxy = ToText(variable.mid(11));
    }
    const std::string root = "http://127.0.0.1:9/";
    SearchWindowSetup setup{root, kAccount1, kAccount2, kGroupLink};
    setup.proxyEnvironment = variables;
    setup.proxy.fromEnvironment = true;
    WindowUnderTest ui(setup);
    OpenDialog(ui);
    ProxyField(ui)->setText(proxy);
    EnterIn(SiteField(ui), site);

    QVERIFY(Dialog(ui) != nullptr && Dialog(ui)->isVisible());
    const auto said = [&ui](const char* name) {
        QLabel* label = InDialog<QLabel>(ui, name);
        return label->isVisible() ? label->text() : QString();
    };
    QCOMPARE(said("siteProblem"), siteProblem);
    QCOMPARE(said("proxyProblem"), proxyProblem);
    QTRY_COMPARE(QApplication::focusWidget(),
                 siteProblem.isEmpty() ? ProxyField(ui) : SiteField(ui));
    QCOMPARE(ui.window->UserSettings().Value(Settings::SiteRoot), std::string());
    QCOMPARE(ui.window->Session().SiteRoot(), root);

    // Mended, the same Enter saves.
    ProxyField(ui)->setText(environment.isEmpty() ? QString() : Q("127.0.0.1:3128"));
    EnterIn(SiteField(ui), Q("http://127.0.0.1:10/"));
    QTRY_VERIFY(Dialog(ui) == nullptr);
    QCOMPARE(ui.window->Session().SiteRoot(), std::string("http://127.0.0.1:10/"));
}

// A proxy saved in 设置 carries the next result page; emptied again, the
// loads go the environment's way (here: straight to the site).
void SettingsDialogTest::savedProxyCarriesTheNextLoads() {
    site::SampleSite site;
    RecordingProxy proxy(site.Root());
    QVERIFY(site.ok() && proxy.ok());
    WindowUnderTest ui(site.Root());
    OpenDialog(ui);
    ProxyField(ui)->setText(Q("http://") + proxy.Address() + Q("/"));
    QTest::keyClick(ProxyField(ui), Qt::Key_Return);
    QTRY_VERIFY(Dialog(ui) == nullptr);
    // Kept as every load uses it.
    QCOMPARE(ui.window->UserSettings().Value(Settings::Proxy), proxy.Address().toStdString());
    SearchAndWait(ui, Q("abc"), 10);
    QCOMPARE(proxy.Targets(), std::vector<std::string>{site.Root() + "search.asp?wd=abc"});
    // A selection's detail and member pages, and its share's check, go the same way.
    ui.ClickRow(0);
    QTRY_COMPARE(ui.opener.opened.size(), 1u);
    const auto through = [&proxy](const std::string& url) {
        const std::vector<std::string> targets = proxy.Targets();
        return std::count(targets.begin(), targets.end(), url);
    };
    QTRY_COMPARE(through(ui.opener.opened[0]), 1);
    QCOMPARE(through(site.Root() + ToText(ui.Results()->CellText(0, 2))), 1);
    QCOMPARE(through(site.Root() + ToText(ui.Results()->CellText(0, 3))), 1);
    QVERIFY(site.RequestedTargets().empty());

    OpenDialog(ui);
    QCOMPARE(ProxyField(ui)->text(), proxy.Address());
    EnterIn(ProxyField(ui), QString());
    QTRY_VERIFY(Dialog(ui) == nullptr);
    const std::size_t before = proxy.Targets().size();
    SearchAndWait(ui, Q("abc"), 10);
    QCOMPARE(proxy.Targets().size(), before);
    QCOMPARE(site.RequestedTargets(), std::vector<std::string>{"/search.asp?wd=abc"});
}

// The dialog's two switches are the row menu's: each shows the other's state.
void SettingsDialogTest::switchesAreTheRowMenus() {
    WindowUnderTest ui("http://127.0.0.1:9/", true);
    const auto menuItem = [&ui](const char* name) {
        return ui.window->findChild<QAction*>(QString::fromUtf8(name));
    };
    menuItem("hideDead")->setChecked(true);
    OpenDialog(ui);
    QVERIFY(InDialog<QCheckBox>(ui, "autoCheck")->isChecked());
    QVERIFY(InDialog<QCheckBox>(ui, "hideDead")->isChecked());
    InDialog<QCheckBox>(ui, "autoCheck")->setChecked(false);
    InDialog<QCheckBox>(ui, "hideDead")->setChecked(false);
    // Only saving changes them.
    QVERIFY(menuItem("hideDead")->isChecked());
    QTest::keyClick(SiteField(ui), Qt::Key_Return);
    QTRY_VERIFY(Dialog(ui) == nullptr);
    QVERIFY(!menuItem("autoCheck")->isChecked());
    QVERIFY(!menuItem("hideDead")->isChecked());
    QVERIFY(!ui.window->Session().AutoCheck());

    // Cancel keeps them as they were.
    OpenDialog(ui);
    InDialog<QCheckBox>(ui, "autoCheck")->setChecked(true);
    InDialog<QPushButton>(ui, "cancel")->click();
    QTRY_VERIFY(Dialog(ui) == nullptr);
    QVERIFY(!menuItem("autoCheck")->isChecked());
}

// 测试连接 searches the site typed, not the window's, and says how many rows
// came back; nothing is saved by it.
void SettingsDialogTest::testConnectionCountsRows() {
    site::SampleSite site;
    RecordingProxy proxy(site.Root());
    QVERIFY(site.ok() && proxy.ok());
    WindowUnderTest ui("http://127.0.0.1:9/");
    OpenDialog(ui);
    SiteField(ui)->setText(QString::fromStdString(site.Root()));
    InDialog<QPushButton>(ui, "testConnection")->click();
    QLabel* result = InDialog<QLabel>(ui, "testResult");
    QTRY_COMPARE(result->text(), Q("连接成功：找到 10 条资源"));
    QCOMPARE(site.RequestedTargets(), std::vector<std::string>{kFirstSearch});
    QVERIFY(Dialog(ui)->isVisible());
    QCOMPARE(ui.window->Session().SiteRoot(), std::string("http://127.0.0.1:9/"));

    // Through the proxy typed.
    ProxyField(ui)->setText(proxy.Address());
    InDialog<QPushButton>(ui, "testConnection")->click();
    QCOMPARE(result->text(), Q("正在连接…"));
    QTRY_COMPARE(result->text(), Q("连接成功：找到 10 条资源"));
    QCOMPARE(proxy.Targets(), std::vector<std::string>{site.Root() + kFirstSearch.substr(1)});
    QCOMPARE(site.RequestedTargets().size(), 1u);
}

void SettingsDialogTest::testConnectionSaysWhyNot() {
    LoopbackServer missing([](const RecordedRequest&) {
        return Script{Step::Send(RawResponse(404, "Not Found", "gone"))};
    });
    // Holds every request unanswered, until the dialog gives up on it.
    LoopbackServer silent([](const RecordedRequest&) { return Script{Step::Hold()}; });
    QVERIFY(missing.ok() && silent.ok());
    WindowUnderTest ui("http://127.0.0.1:9/");
    OpenDialog(ui);
    QLabel* result = InDialog<QLabel>(ui, "testResult");
    QPushButton* test = InDialog<QPushButton>(ui, "testConnection");

    SiteField(ui)->setText(QString::fromStdString(ClosedPortRoot()));
    test->click();
    // The numbered failure, with libcurl's words.
    QTRY_VERIFY(result->text().startsWith(Q("连接失败：711 ")));
    QVERIFY2(result->text().contains(Q("Failed to connect")), qPrintable(result->text()));

    SiteField(ui)->setText(QString::fromStdString(missing.Url("/")));
    test->click();
    QTRY_COMPARE(result->text(), Q("连接失败：404 Not Found"));

    // A refused field is said, and nothing is loaded.
    SiteField(ui)->setText(Q("ftp://127.0.0.1/"));
    test->click();
    QVERIFY(!result->isVisible());
    QCOMPARE(InDialog<QLabel>(ui, "siteProblem")->text(), Q("须以 http:// 或 https:// 开头"));

    // Closing the dialog drops a test still waiting; the window goes on.
    SiteField(ui)->setText(QString::fromStdString(silent.Url("/")));
    test->click();
    QTRY_COMPARE(silent.Requests().size(), 1u);
    Dialog(ui)->reject();
    QTRY_VERIFY(Dialog(ui) == nullptr);
    QVERIFY(ui.window->isVisible());
}

void SettingsDialogTest::testConnectionWantsAResultPage_data() {
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("said");
    const std::string html = "Content-Type: text/html\r\n";
    const auto row = [](const char* name, const std::string& response, const char* said) {
        QTest::newRow(name) << QByteArray::fromStdString(response) << Q(said);
    };
    // The sample site's own page, as it answers the test's search.
    const site::SitePage results = site::Respond(kFirstSearch, ClosedPortRoot());
    row("the site's result page",
        RawResponse(200, "OK", results.body, "Content-Type: text/html; charset=gbk\r\n"),
        "连接成功：找到 10 条资源");
    row("a count of nothing is still the site",
        RawResponse(200, "OK",
                    "<table><tr><td><div class=\"fgx\"></div>"_cp +
                        "共搜索到：<em>0</em>个资源"_cp + "</td></tr></table>",
                    html),
        "连接成功：找到 0 条资源");
    row("a plain page",
        RawResponse(200, "OK",
                    "<html><head><title>Welcome to nginx!</title></head>"
                    "<body><h1>Welcome to nginx!</h1></body></html>",
                    html),
        "不像搜索结果页：200 OK，标题“Welcome to nginx!”");
    row("a server that answers OK to everything", RawResponse(200, "OK", "OK\n"),
        "不像搜索结果页：200 OK，内容“OK”");
    row("the words a browser shows, without scripts",
        RawResponse(200, "OK",
                    "<html><script>var a = '<p>';</script>"
                    "<!-- note --><body><p>Hello</p>\r\n"
                    "<p>world</p></body></html>",
                    html),
        "不像搜索结果页：200 OK，内容“Hello world”");
    row("a long title on one short line, tags as typed",
        RawResponse(200, "OK",
                    "<TITLE lang=en>\n  <b>Index</b>\tof /pub/mirrors/a-very-long-path/to/nowhere/"
                    "at/all\n</TITLE>",
                    html),
        "不像搜索结果页：200 OK，标题“<b>Index</b> of /pub/mir…”");
    row("rows without the count",
        RawResponse(200, "OK",
                    "<tr height=\"25\"><td><a href=\"file/1.html\" "
                    "target=\"_blank\">a</a>&nbsp;&nbsp;</td></tr>",
                    html),
        "不像搜索结果页：200 OK，有 1 条资源却没有结果总数");
    row("no content", RawResponse(204, "No Content", ""),
        "不像搜索结果页：204 No Content，页面是空的");
}

// Only a page with the site's result count is a success: any other page
// that answers is named by its status and its title or first words, on one
// line shown as plain text.
void SettingsDialogTest::testConnectionWantsAResultPage() {
    QFETCH(QByteArray, response);
    QFETCH(QString, said);
    LoopbackServer server(
        [&response](const RecordedRequest&) { return Script{Step::Send(response.toStdString())}; });
    QVERIFY(server.ok());
    WindowUnderTest ui("http://127.0.0.1:9/");
    OpenDialog(ui);
    SiteField(ui)->setText(QString::fromStdString(server.Url("/")));
    InDialog<QPushButton>(ui, "testConnection")->click();
    QLabel* result = InDialog<QLabel>(ui, "testResult");
    QTRY_VERIFY(result->text() != Q("正在连接…"));
    QCOMPARE(result->text(), said);
    QCOMPARE(result->textFormat(), Qt::PlainText);
    QCOMPARE(server.Requests().size(), 1u);
    QCOMPARE(server.Requests()[0].target, kFirstSearch);
}

// A result is about the fields as they were tested: typing in either drops
// it, and a test still running is dropped with it.
void SettingsDialogTest::aChangedFieldDropsTheTestResult() {
    site::SampleSite site;
    LoopbackServer slow([](const RecordedRequest&) {
        return Script{Step::Pause(300),
                      SiteScript(site::Respond(kFirstSearch, ClosedPortRoot())).front()};
    });
    QVERIFY(site.ok() && slow.ok());
    WindowUnderTest ui("http://127.0.0.1:9/");
    OpenDialog(ui);
    QLabel* result = InDialog<QLabel>(ui, "testResult");
    QPushButton* test = InDialog<QPushButton>(ui, "testConnection");
    for (QLineEdit* field : {SiteField(ui), ProxyField(ui)}) {
        SiteField(ui)->setText(QString::fromStdString(site.Root()));
        ProxyField(ui)->clear();
        test->click();
        QTRY_COMPARE(result->text(), Q("连接成功：找到 10 条资源"));
        QVERIFY(result->isVisible());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, Q("1"));
        QVERIFY(!result->isVisible());
        QCOMPARE(result->text(), QString());
    }

    ProxyField(ui)->clear();
    SiteField(ui)->setText(QString::fromStdString(slow.Url("/")));
    test->click();
    QTRY_COMPARE(slow.Requests().size(), 1u);
    QCOMPARE(result->text(), Q("正在连接…"));
    QTest::keyClicks(SiteField(ui), Q("x"));
    QVERIFY(!result->isVisible());
    // The answer, once it comes, is not shown.
    QTest::qWait(600);
    QVERIFY(!result->isVisible());
}

// A name beyond ASCII is kept and used in its xn-- form, which libcurl
// loads; one with no such form is refused with the reason.
void SettingsDialogTest::internationalNamesAreSavedInAsciiForm() {
    WindowUnderTest ui("http://127.0.0.1:9/");
    OpenDialog(ui);
    const QString overlong = QString(70, QChar(0x4F8B)) + Q(".com");
    SiteField(ui)->setText(Q("http://") + overlong + Q("/"));
    ProxyField(ui)->setText(overlong + Q(":3128"));
    QTest::keyClick(SiteField(ui), Qt::Key_Return);
    QVERIFY(Dialog(ui) != nullptr && Dialog(ui)->isVisible());
    const QString why = Q("主机名不是有效的域名，无法转换为 xn-- 形式");
    QCOMPARE(InDialog<QLabel>(ui, "siteProblem")->text(), why);
    QCOMPARE(InDialog<QLabel>(ui, "proxyProblem")->text(), why);

    ProxyField(ui)->setText(Q("http://代理.例子:3128/"));
    EnterIn(SiteField(ui), Q("http://例子.测试"));
    QTRY_VERIFY(Dialog(ui) == nullptr);
    QCOMPARE(ui.window->UserSettings().Value(Settings::SiteRoot),
             std::string("http://xn--fsqu00a.xn--0zwm56d/"));
    QCOMPARE(ui.window->UserSettings().Value(Settings::Proxy),
             std::string("xn--mnq481g.xn--fsqu00a:3128"));
    QCOMPARE(ui.window->Session().SiteRoot(), std::string("http://xn--fsqu00a.xn--0zwm56d/"));
    QCOMPARE(ui.window->Session().Proxy().fixed, Text("xn--mnq481g.xn--fsqu00a:3128"));
}

// A paste of a whole page is cut at once to what an address may hold,
// rather than stalling the window.
void SettingsDialogTest::fieldsHoldAtMost2048Characters() {
    WindowUnderTest ui("http://127.0.0.1:9/");
    OpenDialog(ui);
    const QString pasted = Q("http://a.example/") + QString(200'000, u'a');
    for (QLineEdit* field : Dialog(ui)->findChildren<QLineEdit*>()) {
        QCOMPARE(field->maxLength(), 2048);
        field->setText(pasted);
        QCOMPARE(field->text(), pasted.first(2048));
    }
}

// The line under the site field says what the site is and how to stand the
// sample site in for one, whole, at the dialog's own size.
void SettingsDialogTest::theSiteHintIsWhollyShown() {
    WindowUnderTest ui(std::string{});
    QTRY_VERIFY(Dialog(ui) != nullptr && Dialog(ui)->isVisible());
    QLabel* hint = InDialog<QLabel>(ui, "siteHint");
    QVERIFY(hint->isVisible());
    QVERIFY(hint->text().contains(Q("网盘分享搜索网站")));
    QVERIFY(hint->text().contains(Q("trevolin-sample-site --port 8930")));
    QVERIFY(hint->text().contains(Q("http://127.0.0.1:8930/")));
    QCOMPARE(hint->textFormat(), Qt::PlainText);
    QVERIFY(hint->font().pixelSize() < SiteField(ui)->font().pixelSize());
    QVERIFY2(hint->heightForWidth(hint->width()) <= hint->height(),
             qPrintable(QStringLiteral("%1 high at %2 wide, needs %3")
                            .arg(hint->height())
                            .arg(hint->width())
                            .arg(hint->heightForWidth(hint->width()))));
    QVERIFY(hint->minimumSizeHint().width() <= hint->width());
    QVERIFY(Dialog(ui)->rect().contains(hint->geometry()));
    // Below the field, above the buttons.
    QVERIFY(hint->geometry().top() >= SiteField(ui)->geometry().bottom());
    QVERIFY(hint->geometry().bottom() <
            InDialog<QPushButton>(ui, "save")->mapTo(Dialog(ui), QPoint()).y());
}

void SettingsDialogTest::escapeClosesTheDialogOnly() {
    WindowUnderTest ui("http://127.0.0.1:9/");
    QSignalSpy closed(ui.window.get(), &SearchWindow::closed);
    OpenDialog(ui);
    QVERIFY(QTest::qWaitForWindowActive(Dialog(ui)));
    QTest::keyClick(SiteField(ui), Qt::Key_Escape);
    QTRY_VERIFY(Dialog(ui) == nullptr);
    QVERIFY(ui.window->isVisible());
    QCOMPARE(closed.count(), 0);
    // With no dialog open, Esc ends the window as before.
    ui.window->activateWindow();
    ui.KeywordBox()->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(ui.window.get()));
    QTest::keyClick(ui.KeywordBox(), Qt::Key_Escape);
    QTRY_COMPARE(closed.count(), 1);
}

// A window with no site asks for one as it opens and loads nothing, not even
// through its proxy; until a site is saved, a search says so and asks again.
void SettingsDialogTest::withoutASiteTheDialogOpensAtStart() {
    site::SampleSite site;
    RecordingProxy proxy(site.Root());
    QVERIFY(site.ok() && proxy.ok());
    SearchWindowSetup setup{{}, kAccount1, kAccount2, kGroupLink};
    setup.proxy.fixed = ToText(proxy.Address());
    setup.autoCheck = false;  // the search alone
    WindowUnderTest ui(setup);
    QTRY_VERIFY(Dialog(ui) != nullptr && Dialog(ui)->isVisible());
    QCOMPARE(SiteField(ui)->text(), QString());
    QTRY_COMPARE(QApplication::focusWidget(), SiteField(ui));
    InDialog<QPushButton>(ui, "cancel")->click();
    QTRY_VERIFY(Dialog(ui) == nullptr);

    for (const char* button : {"全网搜索", "下一页按钮", "跳转按钮"}) {
        ui.PageBox()->setText(Q("2"));
        ui.Click(button);
        QCOMPARE(ui.CountLabel()->text(), Q("未设置搜索站点"));
        QVERIFY(!ui.window->Session().Loading());
        QTRY_VERIFY(Dialog(ui) != nullptr && Dialog(ui)->isVisible());
        Dialog(ui)->reject();
        QTRY_VERIFY(Dialog(ui) == nullptr);
    }
    QVERIFY(ui.notifier.shown.empty());
    QVERIFY(proxy.Targets().empty());

    ui.window->OpenSettings();
    EnterIn(SiteField(ui), QString::fromStdString(site.Root()));
    QTRY_VERIFY(Dialog(ui) == nullptr);
    SearchAndWait(ui, Q("abc"), 10);
    QCOMPARE(proxy.Targets(), std::vector<std::string>{site.Root() + "search.asp?wd=abc"});
}

// A server added, switched off and logged in to is saved with its address
// as every load takes it; the password goes to the keyring and back to the
// window for this run, never into the values kept.
void SettingsDialogTest::serversAreAddedSwitchedAndRemoved() {
    ServerDialog ui;
    ui.Open({{Q("http://old.example/"), true, Q("former")}});
    QListWidget* list = ui.Find<QListWidget>("serverList");
    QCOMPARE(list->count(), 1);
    QCOMPARE(ui.Field("serverUrl")->text(), Q("http://old.example/"));
    QCOMPARE(ui.Field("serverPassword")->echoMode(), QLineEdit::Password);
    ui.Click("removeServer");
    QCOMPARE(list->count(), 0);
    QVERIFY(!ui.Field("serverUrl")->isEnabled());

    ui.AddServer(Q("http://127.0.0.1:8888"), Q("张三"), Q("pw-1"));
    QCheckBox* on = ui.Find<QCheckBox>("serverOn");
    QVERIFY(on->isChecked());
    on->click();
    QCOMPARE(list->item(0)->text(), Q("http://127.0.0.1:8888（未启用）"));
    ui.AddServer(Q("https://so.example/"));
    QCOMPARE(list->count(), 2);

    ui.Click("save");
    QTRY_VERIFY(ui.saved.has_value());
    QVERIFY(!ui.dialog->isVisible());
    const ServerSetting first{Q("http://127.0.0.1:8888/"), false, Q("张三")};
    const ServerSetting second{Q("https://so.example/"), true, {}};
    QCOMPARE(ui.saved->servers, (std::vector<ServerSetting>{first, second}));
    QCOMPARE(ui.saved->passwords,
             (std::map<QString, QString>{{ServerPasswordKey(first), Q("pw-1")}}));
    QCOMPARE(ui.keyring->Kept(),
             (std::map<QString, QString>{{ServerPasswordKey(first), Q("pw-1")}}));
}

void SettingsDialogTest::serverTestSaysTheAnswer_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("shown");
    using State = SourceHealth::State;
    QTest::newRow("ok, as the server says it")
        << int(State::Ok) << Q("正常：频道 12 个，插件 30 个") << Q("正常：频道 12 个，插件 30 个");
    QTest::newRow("ok, the detail alone") << int(State::Ok) << Q("频道 3 个") << Q("正常：频道 3 个");
    QTest::newRow("needs a login") << int(State::NeedsLogin) << Q("401") << Q("需要登录");
    QTest::newRow("login refused")
        << int(State::LoginFailed) << Q("用户名或密码错误") << Q("登录失败：用户名或密码错误");
    QTest::newRow("failed") << int(State::Failed) << Q("连接被拒绝") << Q("连接被拒绝");
    QTest::newRow("markup stays text")
        << int(State::Failed) << Q("<b>502</b> Bad Gateway") << Q("<b>502</b> Bad Gateway");
}

void SettingsDialogTest::serverTestSaysTheAnswer() {
    QFETCH(int, state);
    QFETCH(QString, detail);
    QFETCH(QString, shown);
    ServerDialog ui;
    ui.answer = {static_cast<SourceHealth::State>(state), detail.toStdString()};
    ui.Open();
    ui.AddServer(Q("http://127.0.0.1:8888"), Q("user"), Q("typed-pw"));
    ui.Click("serverTest");
    QLabel* result = ui.Label("serverResult");
    QTRY_COMPARE(result->text(), shown);
    QVERIFY(result->isVisible());
    QCOMPARE(result->textFormat(), Qt::PlainText);
    std::lock_guard lock(ui.mutex);
    QCOMPARE(ui.tested.size(), 1u);
    QCOMPARE(ui.tested[0].first, (ServerSetting{Q("http://127.0.0.1:8888/"), true, Q("user")}));
    QCOMPARE(ui.tested[0].second, Q("typed-pw"));
}

// A password the keyring holds is shown as set, not read into the field; the
// test uses it; once the address changes it is no longer this server's.
void SettingsDialogTest::aKeptPasswordIsShownAsSetAndUsedByTheTest() {
    ServerDialog ui;
    const ServerSetting server{Q("http://127.0.0.1:8888/"), true, Q("user")};
    bool written = false;
    QObject context;
    ui.keyring->Write(ServerPasswordKey(server), Q("kept-pw"), &context,
                      [&](SecretFault) { written = true; });
    QTRY_VERIFY(written);
    ui.Open({server});
    QLineEdit* password = ui.Field("serverPassword");
    QTRY_COMPARE(password->placeholderText(), Q("已保存"));
    QCOMPARE(password->text(), QString());

    ui.Click("serverTest");
    QTRY_COMPARE(ui.Label("serverResult")->text(), Q("正常：频道 1 个"));
    {
        std::lock_guard lock(ui.mutex);
        QCOMPARE(ui.tested.size(), 1u);
        QCOMPARE(ui.tested[0].second, Q("kept-pw"));
    }

    // Saved unchanged, nothing is written again.
    const int writes = ui.keyring->Writes();
    ui.Click("save");
    QTRY_VERIFY(ui.saved.has_value());
    QCOMPARE(ui.keyring->Writes(), writes);
    QVERIFY(ui.saved->passwords.empty());
    QCOMPARE(ui.keyring->Kept().size(), 1u);

    ServerDialog moved;
    moved.keyring = ui.keyring;
    moved.Open({server});
    QTRY_COMPARE(moved.Field("serverPassword")->placeholderText(), Q("已保存"));
    moved.Type("serverUrl", Q("http://127.0.0.1:8889/"));
    QCOMPARE(moved.Field("serverPassword")->placeholderText(), QString());
    // The old address's password goes with it.
    moved.Click("save");
    QTRY_VERIFY(moved.saved.has_value());
    QTRY_VERIFY(moved.keyring->Kept().empty());
}

void SettingsDialogTest::anEditDropsARunningServerTest() {
    ServerDialog ui;
    ui.Open();
    ui.AddServer(Q("http://127.0.0.1:8888/"));
    ui.hold = true;
    ui.Click("serverTest");
    QLabel* result = ui.Label("serverResult");
    QCOMPARE(result->text(), Q("正在连接…"));
    QTRY_COMPARE(ui.started.load(), 1);
    QTest::keyClicks(ui.Field("serverUser"), Q("u"));
    QVERIFY(!result->isVisible());
    ui.hold = false;
    const auto tested = [&ui] {
        std::lock_guard lock(ui.mutex);
        return ui.tested.size();
    };
    QTRY_COMPARE(tested(), 1u);
    QTest::qWait(100);
    QVERIFY(!result->isVisible());
    QCOMPARE(result->text(), QString());
}

void SettingsDialogTest::badServerAddressesKeepTheDialogOpen_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty") << QString() << Q("服务器地址有误：请填写服务器地址");
    QTest::newRow("not a web address") << Q("ftp://so.example/") << Q("服务器地址有误：须以 http:// 或 https:// 开头");
    QTest::newRow("no host") << Q("http://") << Q("服务器地址有误：网址中缺少主机名");
    QTest::newRow("a query") << Q("http://so.example/?a=1")
                             << Q("服务器地址有误：须是站点的根地址，不能带 ? 或 #");
    QTest::newRow("credentials") << Q("http://user:pw@so.example/")
                                 << Q("服务器地址有误：地址中不能含用户名或密码，请填在下面的栏中");
}

void SettingsDialogTest::badServerAddressesKeepTheDialogOpen() {
    QFETCH(QString, url);
    QFETCH(QString, problem);
    ServerDialog ui;
    ui.Open();
    ui.AddServer(Q("http://good.example/"));
    ui.AddServer(url, Q("user"), Q("pw"));
    // 测试连接 checks the server selected; saving checks them all and shows
    // the refused one, whichever was selected.
    QListWidget* list = ui.Find<QListWidget>("serverList");
    for (const auto& [button, selected] : {std::pair{"serverTest", 1}, std::pair{"save", 0}}) {
        list->setCurrentRow(selected);
        QVERIFY(!ui.Label("serverProblem")->isVisible());
        ui.Click(button);
        QLabel* said = ui.Label("serverProblem");
        QVERIFY(said->isVisible());
        QCOMPARE(said->text(), problem);
        QCOMPARE(said->textFormat(), Qt::PlainText);
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(ui.dialog->focusWidget(), ui.Field("serverUrl"));
        QVERIFY(ui.dialog->isVisible());
    }
    QTest::qWait(50);
    QVERIFY(!ui.saved.has_value());
    QVERIFY(ui.tested.empty());
    QCOMPARE(ui.keyring->Writes(), 0);
}

// Where no keyring answers, saving says so and stays open; saved again, the
// password serves this run and is stored nowhere.
void SettingsDialogTest::withoutAKeyringThePasswordServesThisRunOnly() {
    ServerDialog ui;
    ui.keyring->SetAnswering(false);
    ui.Open();
    ui.AddServer(Q("http://127.0.0.1:8888/"), Q("user"), Q("pw-run"));
    ui.Click("save");
    QLabel* note = ui.Label("keyringNote");
    QTRY_VERIFY(note->isVisible());
    QVERIFY2(note->text().startsWith(Q("没有可用的密钥环，密码未保存")), qPrintable(note->text()));
    QVERIFY(ui.dialog->isVisible());
    QVERIFY(!ui.saved.has_value());

    ui.Click("save");
    QTRY_VERIFY(ui.saved.has_value());
    QVERIFY(!ui.dialog->isVisible());
    const ServerSetting server{Q("http://127.0.0.1:8888/"), true, Q("user")};
    QCOMPARE(ui.saved->passwords,
             (std::map<QString, QString>{{ServerPasswordKey(server), Q("pw-run")}}));
    QVERIFY(ui.keyring->Kept().empty());
    QCOMPARE(ui.keyring->Writes(), 1);
}

void SettingsDialogTest::theDialogWithServersFitsASmallScreen() {
    ServerDialog ui;
    std::vector<ServerSetting> servers;
    for (int i = 0; i < 12; ++i) {
        servers.push_back({Q("http://server%1.example:8888/").arg(i), true, Q("user")});
    }
    // And below them as many described sites as the list shows, one answer shown.
    ui.sites = {DescribedRules("示例资源站", "/home/user/.config/trevolin/sites/example.json"),
                DescribedRules("Another share search", "/tmp/another-share-search.json"),
                DescribedRules("第三个站点", "/tmp/third.json")};
    ui.siteAnswer.detail = "正常：100 行，标题 100、链接 100、提取码 100、时间 100，末页 37";
    ui.keyring->SetAnswering(false);
    ui.Open(servers);
    ui.Type("serverPassword", Q("pw"));
    ui.Click("save");
    QTRY_VERIFY(ui.Label("keyringNote")->isVisible());
    ui.Click("serverTest");
    QTRY_VERIFY(ui.Label("serverResult")->text().startsWith(Q("正常")));
    ui.Click("describedSiteTest");
    QTRY_VERIFY(ui.Label("describedSiteResult")->text().startsWith(Q("正常")));
    QApplication::processEvents();
    // 1366x768 less a panel and the window's frame.
    const QSize size = ui.dialog->size();
    QVERIFY2(size.height() <= 768 - 80 && size.width() <= 1366,
             qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
}

// Each described site is a line with its name, its file's name and whether
// it is on; switched by Space as a person does, saving gives the files of
// those turned off, and keeps off a site this run does not list.
void SettingsDialogTest::describedSitesAreListedOnOrOff() {
    ServerDialog ui;
    ui.sites = {DescribedRules("示例资源站", "/home/user/.config/trevolin/sites/example.json"),
                DescribedRules("Second", "/tmp/second.json"),
                DescribedRules("第三", "/tmp/third.json")};
    ui.sitesOff = {Q("/tmp/gone.json"), Q("/tmp/second.json")};
    ui.Open();
    QListWidget* list = ui.Find<QListWidget>("describedSiteList");
    const auto lines = [list] {
        QStringList shown;
        for (int row = 0; row < list->count(); ++row) {
            shown << list->item(row)->text() +
                         (list->item(row)->checkState() == Qt::Checked ? Q(" on") : Q(" off"));
        }
        return shown;
    };
    QCOMPARE(lines(), (QStringList{Q("示例资源站（example.json） on"), Q("Second（second.json） off"),
                                   Q("第三（third.json） on")}));
    QCOMPARE(list->currentRow(), 0);

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Space);  // the first off
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);  // the second on
    QCOMPARE(lines(), (QStringList{Q("示例资源站（example.json） off"), Q("Second（second.json） on"),
                                   Q("第三（third.json） on")}));
    ui.Click("save");
    QTRY_VERIFY(ui.saved.has_value());
    QCOMPARE(ui.saved->sitesOff, (std::vector<QString>{
                                     Q("/tmp/gone.json"),
                                     Q("/home/user/.config/trevolin/sites/example.json")}));

    // Saved unchanged, what was off is off in the same order, as it was kept.
    ServerDialog again;
    again.sites = ui.sites;
    again.sitesOff = ui.saved->sitesOff;
    again.Open();
    again.Click("save");
    QTRY_VERIFY(again.saved.has_value());
    QCOMPARE(again.saved->sitesOff, again.sitesOff);
}

void SettingsDialogTest::describedSiteTestSaysTheAnswer_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("shown");
    using State = SourceHealth::State;
    QTest::newRow("rules work, the whole count")
        << int(State::Ok) << Q("正常：10 行，标题 10、链接 10、时间 10，末页 37")
        << Q("正常：10 行，标题 10、链接 10、时间 10，末页 37");
    QTest::newRow("rows match nothing") << int(State::Failed) << Q("rows 没有匹配") << Q("rows 没有匹配");
    QTest::newRow("a row without its link")
        << int(State::Failed) << Q("第 3 行没有 link") << Q("第 3 行没有 link");
    QTest::newRow("the page does not load")
        << int(State::Failed) << Q("连接失败：无法连接到服务器") << Q("连接失败：无法连接到服务器");
    QTest::newRow("no detail said") << int(State::Failed) << QString() << Q("连接失败");
}

// 测试连接 asks about the site selected and shows its answer in one line.
void SettingsDialogTest::describedSiteTestSaysTheAnswer() {
    QFETCH(int, state);
    QFETCH(QString, detail);
    QFETCH(QString, shown);
    ServerDialog ui;
    ui.sites = {DescribedRules("一", "/tmp/one.json"), DescribedRules("二", "/tmp/two.json")};
    ui.siteAnswer = {static_cast<SourceHealth::State>(state), detail.toStdString()};
    ui.Open();
    ui.Find<QListWidget>("describedSiteList")->setCurrentRow(1);
    ui.Click("describedSiteTest");
    QLabel* result = ui.Label("describedSiteResult");
    QTRY_COMPARE(result->text(), shown);
    QVERIFY(result->isVisible());
    QCOMPARE(result->textFormat(), Qt::PlainText);
    std::lock_guard lock(ui.mutex);
    QCOMPARE(ui.sitesTested, std::vector<std::string>{"/tmp/two.json"});
    QVERIFY(ui.tested.empty());
}

// While a test runs the line says so; selecting another site drops it, and
// closing the dialog with a test running leaves the answer unapplied.
void SettingsDialogTest::aRunningSiteTestEndsWithItsSiteOrTheDialog() {
    ServerDialog ui;
    ui.sites = {DescribedRules("一", "/tmp/one.json"), DescribedRules("二", "/tmp/two.json")};
    ui.Open();
    ui.hold = true;
    ui.Click("describedSiteTest");
    QLabel* result = ui.Label("describedSiteResult");
    QCOMPARE(result->text(), Q("正在连接…"));
    QVERIFY(result->isVisible());
    QTRY_COMPARE(ui.siteTestsStarted.load(), 1);
    // Switching a site off is no reason to drop its answer.
    ui.Find<QListWidget>("describedSiteList")->item(0)->setCheckState(Qt::Unchecked);
    QCOMPARE(result->text(), Q("正在连接…"));
    ui.Find<QListWidget>("describedSiteList")->setCurrentRow(1);
    QVERIFY(!result->isVisible());
    ui.hold = false;
    const auto tested = [&ui] {
        std::lock_guard lock(ui.mutex);
        return ui.sitesTested.size();
    };
    QTRY_COMPARE(tested(), 1u);
    QTest::qWait(100);
    QVERIFY(!result->isVisible());

    ui.hold = true;
    ui.Click("describedSiteTest");
    QTRY_COMPARE(ui.siteTestsStarted.load(), 2);
    ui.dialog->reject();
    QVERIFY(!ui.saved.has_value());
    ui.dialog.reset();  // the tester still running
    ui.hold = false;
    QTRY_COMPARE(tested(), 2u);
    QTest::qWait(100);
}

// With no described site the box says where one would come from, in one line.
void SettingsDialogTest::withoutDescribedSitesTheBoxSaysSo() {
    ServerDialog ui;
    ui.Open();
    QLabel* none = ui.Label("noDescribedSite");
    QVERIFY(none->isVisible());
    QVERIFY2(none->text().startsWith(Q("没有描述的站点")), qPrintable(none->text()));
    QCOMPARE(none->textFormat(), Qt::PlainText);
    QVERIFY(ui.Find<QListWidget>("describedSiteList") == nullptr);
    ui.Click("save");
    QTRY_VERIFY(ui.saved.has_value());
    QVERIFY(ui.saved->sitesOff.empty());

    // Without a tester the sites are listed and switched, not tested.
    ServerDialog untested;
    untested.sites = {DescribedRules("一", "/tmp/one.json")};
    untested.siteTester = false;
    untested.Open();
    QVERIFY(!untested.Find<QPushButton>("describedSiteTest")->isEnabled());
}

QTEST_MAIN(SettingsDialogTest)
#include "SettingsDialogTest.moc"
