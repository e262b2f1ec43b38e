// Settings as typed keys over the store's settings table: values survive a
// reopen of the store, what earlier runs kept is read, a string that is no
// value of the key's type reads as the key's default, and changed() says
// each real change once.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "session/QtText.h"
#include "session/Settings.h"
#include "store/Store.h"

using namespace trevolin;

namespace {

const SettingKey<int> kPort{"testPort", 8080};
const SettingKey<std::string> kSite{"testSite", "http://127.0.0.1/"};

std::shared_ptr<Store> OpenStore(const QTemporaryDir& dir) {
    return Store::Open(dir.filePath(QStringLiteral("trevolin.db")).toStdString()).store;
}

}  // namespace

class SettingsTest : public QObject {
    Q_OBJECT

  private slots:
    void valuesSurviveAReopen();
    void keptStringsReadAsTheirValues_data();
    void keptStringsReadAsTheirValues();
    void changedFiresOncePerRealChange();
    void aDefaultForTheRunIsNeverKept();
    void withoutAStoreValuesLiveForTheRun();
    void aHeadingClickCyclesTheSort();
    void settingsSavedKeepTheRunsSiteOnlyWhenChanged();
    void sitesTurnedOffSurviveAReopen();
    void keptSitesOffReadAsFiles_data();
    void keptSitesOffReadAsFiles();
};

void SettingsTest::valuesSurviveAReopen() {
    QTemporaryDir dir;
    {
        Settings settings(OpenStore(dir));
        settings.Set(Settings::AutoCheck, false);
        settings.Set(Settings::HideDead, true);
        settings.Set(kPort, 3128);
        settings.Set(kSite, std::string("http://example.test/"));
        // Answered at once, before the store's queue is written.
        QCOMPARE(settings.Value(Settings::AutoCheck), false);
        QCOMPARE(settings.Value(kPort), 3128);
    }
    Settings reopened(OpenStore(dir));
    QCOMPARE(reopened.Value(Settings::AutoCheck), false);
    QCOMPARE(reopened.Value(Settings::HideDead), true);
    QCOMPARE(reopened.Value(kPort), 3128);
    QCOMPARE(reopened.Value(kSite), std::string("http://example.test/"));
}

void SettingsTest::keptStringsReadAsTheirValues_data() {
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<bool>("autoCheck");  // its default: on
    QTest::addColumn<bool>("hideDead");   // its default: off
    QTest::addColumn<int>("port");        // its default: 8080
    QTest::newRow("1") << QByteArray("1") << true << true << 1;
    QTest::newRow("0") << QByteArray("0") << false << false << 0;
    QTest::newRow("a word") << QByteArray("yes") << true << false << 8080;
    QTest::newRow("empty") << QByteArray("") << true << false << 8080;
    QTest::newRow("blank before") << QByteArray(" 1") << true << false << 8080;
    QTest::newRow("a number and more") << QByteArray("12x") << true << false << 8080;
    QTest::newRow("too big") << QByteArray("99999999999") << true << false << 8080;
    QTest::newRow("negative") << QByteArray("-5") << true << false << -5;
}

void SettingsTest::keptStringsReadAsTheirValues() {
    QFETCH(QByteArray, kept);
    QFETCH(bool, autoCheck);
    QFETCH(bool, hideDead);
    QFETCH(int, port);
    QTemporaryDir dir;
    {
        // As an earlier run, or another program, left it.
        const std::shared_ptr<Store> store = OpenStore(dir);
        for (const char* name : {"autoCheck", "hideDead", "testPort"})
            store->SetSetting(name, kept.toStdString());
    }
    Settings settings(OpenStore(dir));
    QCOMPARE(settings.Value(Settings::AutoCheck), autoCheck);
    QCOMPARE(settings.Value(Settings::HideDead), hideDead);
    QCOMPARE(settings.Value(kPort), port);
}

void SettingsTest::changedFiresOncePerRealChange() {
    QTemporaryDir dir;
    Settings settings(OpenStore(dir));
    QSignalSpy changed(&settings, &Settings::changed);
    std::vector<bool> watched;
    settings.Watch(Settings::HideDead, &settings, [&](bool on) { watched.push_back(on); });

    settings.Set(Settings::HideDead, false);  // the default already
    QCOMPARE(changed.size(), 0);
    settings.Set(Settings::HideDead, true);
    settings.Set(Settings::HideDead, true);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toString(), QStringLiteral("hideDead"));
    settings.Set(Settings::AutoCheck, false);
    settings.Set(Settings::HideDead, false);
    QCOMPARE(changed.size(), 3);
    QCOMPARE(changed[1][0].toString(), QStringLiteral("autoCheck"));
    // The watcher of one key hears of that key alone.
    QCOMPARE(watched, (std::vector<bool>{true, false}));
}

void SettingsTest::aDefaultForTheRunIsNeverKept() {
    QTemporaryDir dir;
    {
        Settings settings(OpenStore(dir));
        QSignalSpy changed(&settings, &Settings::changed);
        settings.SetDefault(Settings::AutoCheck, false);
        QCOMPARE(settings.Value(Settings::AutoCheck), false);
        QCOMPARE(changed.size(), 1);
        // What the user chose goes before the run's default.
        settings.Set(Settings::AutoCheck, true);
        settings.SetDefault(Settings::AutoCheck, false);
        QCOMPARE(settings.Value(Settings::AutoCheck), true);
        QCOMPARE(changed.size(), 2);
    }
    {
        Settings settings(OpenStore(dir));
        QCOMPARE(settings.Value(Settings::AutoCheck), true);
        settings.SetDefault(Settings::HideDead, true);
    }
    Settings settings(OpenStore(dir));
    QCOMPARE(settings.Value(Settings::HideDead), false);
}

void SettingsTest::withoutAStoreValuesLiveForTheRun() {
    {
        Settings settings(nullptr);
        QCOMPARE(settings.Value(Settings::AutoCheck), true);
        QCOMPARE(settings.Value(kPort), 8080);
        QSignalSpy changed(&settings, &Settings::changed);
        settings.Set(Settings::AutoCheck, false);
        settings.Set(kPort, 81);
        QCOMPARE(settings.Value(Settings::AutoCheck), false);
        QCOMPARE(settings.Value(kPort), 81);
        QCOMPARE(changed.size(), 2);
    }
    Settings fresh(nullptr);
    QCOMPARE(fresh.Value(Settings::AutoCheck), true);
}

void SettingsTest::aHeadingClickCyclesTheSort() {
    Settings settings(nullptr);
    // Up, down, the site's order; another column starts over.
    const std::pair<int, std::pair<int, bool>> clicks[] = {
        {2, {2, false}}, {2, {2, true}}, {2, {-1, false}}, {1, {1, false}},
        {1, {1, true}},  {3, {3, false}}, {3, {3, true}}, {3, {-1, false}},
    };
    for (const auto& [column, expected] : clicks) {
        QCOMPARE(settings.CycleSort(column), expected);
        QCOMPARE(settings.Value(Settings::SortColumn), expected.first);
        QCOMPARE(settings.Value(Settings::SortDescending), expected.second);
    }
}

void SettingsTest::settingsSavedKeepTheRunsSiteOnlyWhenChanged() {
    Settings settings(nullptr);
    settings.Set(Settings::SiteRoot, std::string("http://saved.test/"));
    // This run's --site and --proxy, shown by 设置 as the ones in use.
    const SettingsValues shown =
        settings.Shown("http://run.test/", QStringLiteral("127.0.0.1:3128"));
    QCOMPARE(shown.autoCheck, true);
    QCOMPARE(shown.hideDead, false);

    // Saved with only a switch changed: the run's site and proxy stay this run's.
    SettingsValues saved = shown;
    saved.hideDead = true;
    settings.KeepSaved(saved, shown);
    QCOMPARE(settings.Value(Settings::SiteRoot), std::string("http://saved.test/"));
    QCOMPARE(settings.Value(Settings::Proxy), std::string());
    QCOMPARE(settings.Value(Settings::HideDead), true);

    // Changed by the user: kept, the site in UTF-8.
    saved.siteRoot = ToText(QStringLiteral("http://例子.test/"));
    saved.proxy = QStringLiteral("127.0.0.1:8080");
    settings.KeepSaved(saved, shown);
    QCOMPARE(QString::fromStdString(settings.Value(Settings::SiteRoot)),
             QStringLiteral("http://例子.test/"));
    QCOMPARE(settings.Value(Settings::Proxy), std::string("127.0.0.1:8080"));
}

// The described sites turned off in 设置 are kept by their files' paths;
// with nothing kept every site is on.
void SettingsTest::sitesTurnedOffSurviveAReopen() {
    QTemporaryDir dir;
    const std::vector<QString> off{QStringLiteral("/home/u/.config/trevolin/sites/资源站.json"),
                                   QStringLiteral("/tmp/other.json")};
    {
        Settings settings(OpenStore(dir));
        const SettingsValues shown = settings.Shown({}, {});
        QVERIFY(shown.sitesOff.empty());
        QVERIFY(SiteIsOn(shown.sitesOff, "/tmp/other.json"));
        SettingsValues saved = shown;
        saved.sitesOff = off;
        settings.KeepSaved(saved, shown);
        QCOMPARE(settings.Shown({}, {}).sitesOff, off);
    }
    Settings reopened(OpenStore(dir));
    SettingsValues shown = reopened.Shown({}, {});
    QCOMPARE(shown.sitesOff, off);
    QVERIFY(!SiteIsOn(shown.sitesOff, "/home/u/.config/trevolin/sites/资源站.json"));
    QVERIFY(!SiteIsOn(shown.sitesOff, "/tmp/other.json"));
    QVERIFY(SiteIsOn(shown.sitesOff, "/tmp/other.json.bak"));

    // Every site turned on again: none is off in the next run either.
    SettingsValues saved = shown;
    saved.sitesOff.clear();
    reopened.KeepSaved(saved, shown);
    QVERIFY(reopened.Shown({}, {}).sitesOff.empty());
}

void SettingsTest::keptSitesOffReadAsFiles_data() {
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QStringList>("off");
    QTest::newRow("an array") << QByteArray(R"(["/a.json","/b.json"])")
                              << QStringList{QStringLiteral("/a.json"), QStringLiteral("/b.json")};
    QTest::newRow("empty") << QByteArray("") << QStringList();
    QTest::newRow("not JSON") << QByteArray("/a.json") << QStringList();
    QTest::newRow("an object") << QByteArray(R"({"off":["/a.json"]})") << QStringList();
    QTest::newRow("entries that are no path")
        << QByteArray(R"([1,"",null,"/a.json",["/b.json"]])") << QStringList{QStringLiteral("/a.json")};
}

// What another program or an older run left under the key: what is no
// list of paths turns no site off.
void SettingsTest::keptSitesOffReadAsFiles() {
    QFETCH(QByteArray, kept);
    QFETCH(QStringList, off);
    QTemporaryDir dir;
    OpenStore(dir)->SetSetting("sitesOff", kept.toStdString());
    Settings settings(OpenStore(dir));
    QCOMPARE(settings.Shown({}, {}).sitesOff, std::vector<QString>(off.begin(), off.end()));
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "SettingsTest.moc"
