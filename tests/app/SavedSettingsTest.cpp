// Where a run's site and proxy come from: --site and --proxy, else what 设置
// saved, else the built-in site and the environment's proxy; a saved value
// that no longer passes the checks is named on stderr and left unused, and
// a search with no site at all is refused.

#include <QFileInfo>
#include <QTemporaryDir>

#include "app/CommandLine.h"
#include "session/Settings.h"
#include "store/Store.h"
#include "tests/app/ClientProcess.h"
#include "tests/support/RecordingProxy.h"
#include "tests/windows/AppTestSupport.h"
#include "windows/SettingsDialog.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

const Text kBuiltIn = "http://127.0.0.1:8930/";

std::shared_ptr<Store> OpenStore(const QString& dataHome) {
    return Store::Open((dataHome + Q("/trevolin/trevolin.db")).toStdString()).store;
}

// The reader main gives the command line: the store's 设置 values.
SavedConnectionReader ReaderOf(const std::shared_ptr<Store>& store) {
    return [store] { return SavedConnectionOf(Settings(store)); };
}

// The window main makes of a command line.
SearchWindowSetup SetupOf(const CommandLine& line, std::shared_ptr<Store> store) {
    SearchWindowSetup setup{line.siteRoot, kAccount1, kAccount2, kGroupLink};
    setup.proxy = line.proxy;
    setup.autoCheck = false;  // the result page alone
    setup.store = std::move(store);
    setup.proxyEnvironment = line.proxyEnvironment;
    return setup;
}

}  // namespace

class SavedSettingsTest : public QObject {
    Q_OBJECT

  private slots:
    void whichSourceWins_data();
    void whichSourceWins();
    void savedValuesCarryTheNextWindow();
    void headlessSearchUsesTheSavedSite();
};

void SavedSettingsTest::whichSourceWins_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("builtIn");
    QTest::addColumn<QString>("savedSite");
    QTest::addColumn<QString>("savedProxy");
    QTest::addColumn<QString>("httpProxy");  // the variable; empty for unset
    QTest::addColumn<RunMode>("mode");
    QTest::addColumn<QString>("siteRoot");
    QTest::addColumn<QString>("fixedProxy");  // empty: the environment's
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<bool>("storeRead");

    const QString builtIn = ToQString(kBuiltIn);
    const QString saved = Q("http://saved.example/");
    const QStringList window{"trevolin"};
    const QStringList none;
    QTest::newRow("nothing saved") << window << builtIn << QString() << QString() << QString()
                                   << RunMode::Window << builtIn << QString() << none << true;
    QTest::newRow("saved site over the built-in one")
        << window << builtIn << saved << QString() << QString() << RunMode::Window << saved
        << QString() << none << true;
    QTest::newRow("--site over the saved site")
        << QStringList{"trevolin", "--site", "http://given.example"} << builtIn << saved
        << QString() << QString() << RunMode::Window << Q("http://given.example/") << QString()
        << none << true;
    QTest::newRow("saved proxy over the environment, which is not even checked")
        << window << builtIn << QString() << Q("10.0.0.1:3128") << Q("socks5://p:1080")
        << RunMode::Window << builtIn << Q("10.0.0.1:3128") << none << true;
    QTest::newRow("--proxy over the saved proxy")
        << QStringList{"trevolin", "--proxy", "10.0.0.2:8080"} << builtIn << QString()
        << Q("10.0.0.1:3128") << QString() << RunMode::Window << builtIn << Q("10.0.0.2:8080")
        << none << true;
    QTest::newRow("both given: the store is not read")
        << QStringList{"trevolin", "--site", "http://given.example/", "--proxy", "10.0.0.2:8080"}
        << builtIn << saved << Q("10.0.0.1:3128") << QString() << RunMode::Window
        << Q("http://given.example/") << Q("10.0.0.2:8080") << none << false;
    QTest::newRow("--share with --proxy needs no site")
        << QStringList{"trevolin", "--share", "http://a.example/f/1.html", "--proxy", "h:1"}
        << builtIn << saved << QString() << QString() << RunMode::Share << builtIn << Q("h:1")
        << none << false;
    QTest::newRow("--help reads nothing")
        << QStringList{"trevolin", "--help"} << builtIn << saved << QString() << QString()
        << RunMode::Help << QString() << QString() << none << false;
    QTest::newRow("a saved site that fails the checks")
        << window << builtIn << Q("ftp://saved.example/") << QString() << QString()
        << RunMode::Window << builtIn << QString()
        << QStringList{Q("trevolin: the site saved in 设置 needs an http:// or https:// address, "
                         "not 'ftp://saved.example/'; it is not used")}
        << true;
    QTest::newRow("a saved proxy that fails the checks")
        << window << builtIn << QString() << Q("socks5://p:1080") << QString() << RunMode::Window
        << builtIn << QString()
        << QStringList{Q("trevolin: the proxy saved in 设置 is 'socks5://p:1080': only http:// "
                         "proxies can be used; it is not used")}
        << true;
    QTest::newRow("no site anywhere: the window asks")
        << window << QString() << QString() << QString() << QString() << RunMode::Window
        << QString() << QString() << none << true;
    QTest::newRow("no site anywhere: a search is refused")
        << QStringList{"trevolin", "--search", "abc"} << QString() << QString() << QString()
        << QString() << RunMode::Refused << QString() << QString() << none << true;
    QTest::newRow("no built-in site: a search takes the saved one")
        << QStringList{"trevolin", "--search", "abc"} << QString() << saved << QString()
        << QString() << RunMode::Search << saved << QString() << none << true;
}

void SavedSettingsTest::whichSourceWins() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, builtIn);
    QFETCH(QString, savedSite);
    QFETCH(QString, savedProxy);
    QFETCH(QString, httpProxy);
    QFETCH(RunMode, mode);
    QFETCH(QString, siteRoot);
    QFETCH(QString, fixedProxy);
    QFETCH(QStringList, notices);
    QFETCH(bool, storeRead);
    ProxyEnvironment environment;
    if (!httpProxy.isEmpty()) environment.httpProxy = ToText(httpProxy);
    bool read = false;
    const CommandLine line = ParseCommandLine(arguments, ToText(builtIn), environment, [&] {
        read = true;
        return SavedConnection{savedSite.toStdString(), savedProxy.toStdString(), {}, {}};
    });
    QCOMPARE(line.mode, mode);
    QCOMPARE(read, storeRead);
    QCOMPARE(line.notices, notices);
    if (mode == RunMode::Refused) {
        QCOMPARE(line.message, Q("trevolin: no site to search: this build names none and none is "
                                 "saved in 设置; give --site URL"));
        return;
    }
    if (mode == RunMode::Help) return;
    QCOMPARE(ToQString(line.siteRoot), siteRoot);
    QCOMPARE(ToQString(line.proxy.fixed), fixedProxy);
    QCOMPARE(line.proxy.fromEnvironment, fixedProxy.isEmpty());
}

// What one window saves in 设置 is what the next window of the same store
// uses, unless its command line names another site.
void SavedSettingsTest::savedValuesCarryTheNextWindow() {
    site::SampleSite saved;
    site::SampleSite given;
    RecordingProxy proxy(saved.Root());
    QVERIFY(saved.ok() && given.ok() && proxy.ok());
    QTemporaryDir data;
    const std::shared_ptr<Store> store = OpenStore(data.path());
    {
        const CommandLine line = ParseCommandLine({"trevolin"}, {}, {}, ReaderOf(store));
        WindowUnderTest ui(SetupOf(line, store));
        QTRY_VERIFY(ui.window->SettingsWindow() != nullptr);
        auto* dialog = ui.window->SettingsWindow();
        dialog->findChild<QLineEdit*>(Q("siteField"))->setText(ToQString(saved.Root()));
        dialog->findChild<QLineEdit*>(Q("proxyField"))->setText(proxy.Address());
        QTest::keyClick(dialog->findChild<QLineEdit*>(Q("siteField")), Qt::Key_Return);
        QTRY_VERIFY(ui.window->SettingsWindow() == nullptr);
    }
    store->Flush();

    const std::shared_ptr<Store> later = OpenStore(data.path());
    {
        const CommandLine line = ParseCommandLine({"trevolin"}, kBuiltIn, {}, ReaderOf(later));
        QCOMPARE(line.siteRoot, saved.Root());
        WindowUnderTest ui(SetupOf(line, later));
        SearchAndWait(ui, Q("abc"), 10);
        QVERIFY(ui.window->SettingsWindow() == nullptr);
        QCOMPARE(proxy.Targets(), std::vector<std::string>{saved.Root() + "search.asp?wd=abc"});
        QVERIFY(saved.RequestedTargets().empty());
    }
    // --site wins for one run; the saved proxy still carries it.
    const CommandLine line = ParseCommandLine({"trevolin", "--site", ToQString(given.Root())},
                                              kBuiltIn, {}, ReaderOf(later));
    WindowUnderTest ui(SetupOf(line, later));
    ui.SearchFor(Q("abc"));
    QTRY_COMPARE(proxy.Targets().size(), 2u);
    QCOMPARE(proxy.Targets().back(), given.Root() + "search.asp?wd=abc");
    QCOMPARE(Settings(later).Value(Settings::SiteRoot), saved.Root());
}

// A search without a window takes the saved site when --site is not given.
void SavedSettingsTest::headlessSearchUsesTheSavedSite() {
    site::SampleSite site;
    QVERIFY(site.ok());
    QTemporaryDir data;
    // Looking for saved values makes no store where there is none.
    (void)RunClient({"--search", "abc", "--page", "1"}, {Q("XDG_DATA_HOME=") + data.path()});
    QVERIFY(!QFileInfo::exists(data.filePath(Q("trevolin"))));
    {
        const std::shared_ptr<Store> store = OpenStore(data.path());
        Settings(store).Set(Settings::SiteRoot, site.Root());
        store->Flush();
    }
    const ClientRun run = RunClient({"--search", "abc"}, {Q("XDG_DATA_HOME=") + data.path()});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.OutLines().size(), 11);  // the count and ten rows
    QCOMPARE(site.RequestedTargets(), std::vector<std::string>{"/search.asp?wd=abc"});
    QVERIFY(run.err.isEmpty());

    // A saved proxy the checks now refuse is named on stderr and left
    // unused: the search goes straight to the site.
    {
        const std::shared_ptr<Store> store = OpenStore(data.path());
        Settings(store).Set(Settings::Proxy, std::string("socks5://127.0.0.1:1080"));
        store->Flush();
    }
    site.ClearLog();
    const ClientRun ignored = RunClient({"--search", "abc"}, {Q("XDG_DATA_HOME=") + data.path()});
    QCOMPARE(ignored.exitCode, 0);
    QCOMPARE(ignored.err, Q("trevolin: the proxy saved in 设置 is 'socks5://127.0.0.1:1080': only "
                            "http:// proxies can be used; it is not used\n"));
    QCOMPARE(site.RequestedTargets(), std::vector<std::string>{"/search.asp?wd=abc"});
}

QTEST_MAIN(SavedSettingsTest)
#include "SavedSettingsTest.moc"
