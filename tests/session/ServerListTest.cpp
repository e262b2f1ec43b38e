// The search servers as 设置 keeps them: one JSON array in the settings,
// read back as written, anything else read as no servers; a run's own
// servers are not kept unless the user changes them; and a password typed
// in 设置 never reaches the store.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "session/SecretStore.h"
#include "session/ServerList.h"
#include "session/Settings.h"
#include "store/Store.h"

using namespace trevolin;

// Registering the vector type lets it serve as a QTest data column.
Q_DECLARE_METATYPE(std::vector<ServerSetting>)

namespace {

// Opens the database file at path and keeps only the store from what Open returns.
std::shared_ptr<Store> OpenStore(const QString& path) {
    return Store::Open(path.toStdString()).store;
}

}  // namespace

class ServerListTest : public QObject {
    Q_OBJECT

  private slots:
    void serversReadBackAsWritten_data();
    void serversReadBackAsWritten();
    void whatIsNoListReadsAsNoServers_data();
    void whatIsNoListReadsAsNoServers();
    void aRunsServersAreKeptOnlyWhenChanged();
    void passwordsNeverReachTheStore();
};

// The rows cover no servers, one without a user, one off with a Chinese user, and three in a set
// order with quotes in a user and a punycode host, so both JSON escaping and order are checked.
void ServerListTest::serversReadBackAsWritten_data() {
    QTest::addColumn<std::vector<ServerSetting>>("servers");
    QTest::newRow("none") << std::vector<ServerSetting>{};
    QTest::newRow("one, on, no login")
        << std::vector<ServerSetting>{{QStringLiteral("http://127.0.0.1:8888/"), true, {}}};
    QTest::newRow("off, with a user")
        << std::vector<ServerSetting>{{QStringLiteral("https://so.example/"), false,
                                       QStringLiteral("张三")}};
    QTest::newRow("in their order")
        << std::vector<ServerSetting>{
               {QStringLiteral("http://b.example:8080/"), true, QStringLiteral("a \"quoted\" user")},
               {QStringLiteral("http://a.example/pansou/"), false, {}},
               {QStringLiteral("http://xn--fsq.example/"), true, QStringLiteral("user")}};
}

void ServerListTest::serversReadBackAsWritten() {
    QFETCH(std::vector<ServerSetting>, servers);
    // First a round trip through the JSON text alone, with no store involved.
    QCOMPARE(ServersFromJson(ServersJson(servers)), servers);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trevolin.db"));
    {
        Settings settings(OpenStore(path));
        KeepServers(settings, servers);
        QCOMPARE(ReadServers(settings), servers);
    }
    Settings reopened(OpenStore(path));
    QCOMPARE(ReadServers(reopened), servers);
}

void ServerListTest::whatIsNoListReadsAsNoServers_data() {
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<int>("servers");
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("cut short") << QByteArray(R"([{"url":"http://a.example/")") << 0;
    QTest::newRow("an object") << QByteArray(R"({"url":"http://a.example/"})") << 0;
    QTest::newRow("null") << QByteArray("null") << 0;
    QTest::newRow("not JSON") << QByteArray("http://a.example/") << 0;
    QTest::newRow("numbers") << QByteArray("[1,2,3]") << 0;
    // The entry without a url is dropped and the other kept, with its missing user read as empty,
    // so one server remains.
    QTest::newRow("an entry without address")
        << QByteArray(R"([{"user":"x"},{"url":"http://a.example/","on":false}])") << 1;
}

void ServerListTest::whatIsNoListReadsAsNoServers() {
    QFETCH(QByteArray, kept);
    QFETCH(int, servers);
    // A Settings with no store holds values for this run only, so no file is needed to test the
    // parsing.
    Settings settings(nullptr);
    // The raw bytes go in under the key directly, bypassing KeepServers, as damaged or foreign
    // data would arrive.
    settings.Set(Settings::Servers, kept.toStdString());
    const std::vector<ServerSetting> read = ReadServers(settings);
    QCOMPARE(static_cast<int>(read.size()), servers);
    if (servers == 1) {
        QCOMPARE(read[0], (ServerSetting{QStringLiteral("http://a.example/"), false, {}}));
    }
}

void ServerListTest::aRunsServersAreKeptOnlyWhenChanged() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trevolin.db"));
    const std::vector<ServerSetting> runs{{QStringLiteral("http://run.example/"), true, {}}};
    {
        Settings settings(OpenStore(path));
        // SetDefault supplies this run's servers without storing them.
        settings.SetDefault(Settings::Servers, ServersJson(runs));
        const SettingsValues shown = settings.Shown("http://site.example/", {});
        // 设置 shows the servers in use.
        QCOMPARE(shown.servers, runs);

        // Saved with only a switch changed: the run's servers stay this run's.
        SettingsValues saved = shown;
        saved.hideDead = true;
        // KeepSaved compares saved with shown; the servers are equal, so they are not written.
        settings.KeepSaved(saved, shown);
        QCOMPARE(ReadServers(settings), runs);
    }
    {
        Settings settings(OpenStore(path));
        // A fresh open reads no servers, proving the first block stored none of the run's list.
        QVERIFY(ReadServers(settings).empty());
        settings.SetDefault(Settings::Servers, ServersJson(runs));
        const SettingsValues shown = settings.Shown("http://site.example/", {});

        // Changed by the user: kept, also for later runs.
        SettingsValues saved = shown;
        // Turning the first server off differs from what was shown, so the whole list is kept.
        saved.servers[0].on = false;
        settings.KeepSaved(saved, shown);
        QCOMPARE(ReadServers(settings), saved.servers);
    }
    // This open sets no run default, so what it reads can only be the kept list, with the server
    // off.
    Settings later(OpenStore(path));
    QCOMPARE(ReadServers(later),
             (std::vector<ServerSetting>{{QStringLiteral("http://run.example/"), false, {}}}));
}

void ServerListTest::passwordsNeverReachTheStore() {
    const QString password = QStringLiteral("pw-7f3a-不该落盘");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trevolin.db"));
    {
        const std::shared_ptr<Store> store = OpenStore(path);
        Settings settings(store);
        const SettingsValues shown = settings.Shown("http://site.example/", {});
        SettingsValues saved = shown;
        const ServerSetting server{QStringLiteral("http://127.0.0.1:8888/"), true,
                                   QStringLiteral("user")};
        saved.servers = {server};
        // The password is keyed the same way the keyring would key it, via ServerPasswordKey.
        saved.passwords[ServerPasswordKey(server)] = password;
        settings.KeepSaved(saved, shown);
        // Flushing makes the store write its queue, so the files scanned below hold everything
        // saved.
        store->Flush();
        QCOMPARE(ReadServers(settings), saved.servers);
    }
    // Not in the settings table ...
    const std::map<std::string, std::string> table = ReadSettingsOnly(path.toStdString());
    // The servers key must exist, so the scan really covers the written list.
    QVERIFY(table.contains("servers"));
    for (const auto& [name, value] : table) {
        QVERIFY2(!QString::fromStdString(value).contains(password), name.c_str());
    }
    // ... nor anywhere in the store's files, its journal among them.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    QVERIFY(files.contains(QStringLiteral("trevolin.db")));
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(name));
        // The ASCII head is checked on its own too, catching a copy whose Chinese tail is cut off
        // or encoded differently.
        QVERIFY2(!bytes.contains("pw-7f3a"), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(ServerListTest)
#include "ServerListTest.moc"
