// The client run as a program with its store: --clear-history without a
// display, and a window that starts and works whatever state the store's
// file or folder is in, saying so in one line.

#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "store/Schema.h"
#include "store/Store.h"
#include "tests/app/ClientProcess.h"

using namespace trevolin;
using namespace trevolin::testing;

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

std::string DbPath(const QTemporaryDir& data) {
    return (data.path() + Q("/trevolin/trevolin.db")).toStdString();
}

struct WindowRun {
    int exitCode = -1;
    QString err;
    // What the client itself said; Qt's platform plugin may add lines of its own.
    [[nodiscard]] QStringList OwnLines() const {
        return err.split(QLatin1Char('\n')).filter(QRegularExpression(Q("^trevolin: ")));
    }
};

// Starts the window without a display, lets it come up and ends it as a
// logout would.
// `saysSomething`: a line about the store is expected on stderr.
WindowRun RunWindowBriefly(const QString& dataHome, bool saysSomething) {
    QProcessEnvironment environment = HeadlessEnvironment();
    environment.insert(Q("QT_QPA_PLATFORM"), Q("offscreen"));
    environment.insert(Q("XDG_DATA_HOME"), dataHome);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TREVOLIN_CLIENT), QStringList{});
    WindowRun run;
    if (!process.waitForStarted()) return run;
    // A line about the store comes before the window; the window is given
    // time to come up after it, however slow the machine.
    QByteArray err;
    process.setReadChannel(QProcess::StandardError);
    if (saysSomething) {
        while (!err.contains("trevolin: ") && process.waitForReadyRead(10000)) {
            err += process.readAllStandardError();
        }
    }
    if (process.waitForFinished(1500)) {  // it should still be up
        run.err = QString::fromUtf8(err + process.readAllStandardError());
        return run;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = QString::fromUtf8(err + process.readAllStandardError());
    return run;
}

}  // namespace

class StoreRunTest : public QObject {
    Q_OBJECT

  private slots:
    void clearHistoryNeedsNoDisplay();
    void clearHistoryTakesNoOtherOption();
    void clearHistoryThatCannotBeWrittenFails();
    void windowStartsWithADamagedStore();
    void windowStartsWhereNothingCanBeWritten();
};

void StoreRunTest::clearHistoryNeedsNoDisplay() {
    QTemporaryDir data;
    {
        Store::Opened opened = Store::Open(DbPath(data));
        QVERIFY(opened.store != nullptr);
        opened.store->RecordSearch("one", 1);
        opened.store->RecordSearch("two", 2);
        opened.store->SetSetting("hideDead", "1");
    }
    const ClientRun run = RunClient({"--clear-history"}, {Q("XDG_DATA_HOME=") + data.path()});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    Store::Opened opened = Store::Open(DbPath(data));
    QVERIFY(opened.store != nullptr);
    QVERIFY(opened.store->History().empty());
    QCOMPARE(opened.store->Setting("hideDead"), std::optional<std::string>("1"));
}

void StoreRunTest::clearHistoryTakesNoOtherOption() {
    const ClientRun run = RunClient({"--clear-history", "--search", "abc"});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, Q("trevolin: --clear-history cannot be given with --search\n"));
}

// Another process holds the store past the busy timeout, or the file is a
// newer program's: nothing is cleared, and the run says so.
void StoreRunTest::clearHistoryThatCannotBeWrittenFails() {
    const struct {
        const char* name;
        const char* otherSql;  // run on a connection of the test's own first
        const char* said;
    } cases[] = {
        {"locked", "BEGIN EXCLUSIVE",
         "trevolin: the search history was not cleared: database is locked\n"},
        {"newer", "PRAGMA user_version = 99", nullptr},
    };
    for (const auto& run : cases) {
        QTemporaryDir data;
        {
            Store::Opened opened = Store::Open(DbPath(data));
            QVERIFY(opened.store != nullptr);
            opened.store->RecordSearch("one", 1);
        }
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open_v2(DbPath(data).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        SqliteDb other(raw);
        QVERIFY(Exec(raw, run.otherSql).ok());
        const ClientRun client =
            RunClient({"--clear-history"}, {Q("XDG_DATA_HOME=") + data.path()});
        QVERIFY2(client.exitCode == 1, run.name);
        if (run.said != nullptr) {
            QCOMPARE(client.err, Q(run.said));
        } else {
            QCOMPARE(client.err.count(QLatin1Char('\n')), 1);
            QVERIFY2(client.err.contains(Q("newer")), qPrintable(client.err));
        }
        (void)Exec(raw, "ROLLBACK");
        (void)Exec(raw, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        other.reset();
        QCOMPARE(Store::Open(DbPath(data)).store->History().size(), std::size_t{1});
    }
}

void StoreRunTest::windowStartsWithADamagedStore() {
    QTemporaryDir data;
    QVERIFY(QDir(data.path()).mkpath(Q("trevolin")));
    QFile file(QString::fromStdString(DbPath(data)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    const WindowRun run = RunWindowBriefly(data.path(), true);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.OwnLines().size(), 1);
    QVERIFY2(run.OwnLines()[0].contains(Q("trevolin.db.broken-")), qPrintable(run.err));
    const QStringList broken =
        QDir(data.path() + Q("/trevolin")).entryList({Q("trevolin.db.broken-*")}, QDir::Files);
    QCOMPARE(broken.size(), 1);
    // The fresh store is in place: the next start says nothing.
    QCOMPARE(RunWindowBriefly(data.path(), false).OwnLines(), QStringList());
}

void StoreRunTest::windowStartsWhereNothingCanBeWritten() {
    QTemporaryDir data;
    // A file where the data folder should be: nothing can be made in it,
    // whoever runs the test.
    QFile inTheWay(data.filePath(Q("file")));
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    const WindowRun run = RunWindowBriefly(data.filePath(Q("file")), true);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.OwnLines().size(), 1);
    QVERIFY2(run.OwnLines()[0].contains(Q("history and caches are off")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(StoreRunTest)
#include "StoreRunTest.moc"
