// The desktop's link opener: xdg-open gets the exact link as one argument, in
// a session of its own, and the opener says why a link did not open: no
// xdg-open, or an error exit in time. A stand-in xdg-open on PATH plays the
// desktop.

#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "windows/DesktopSeams.h"

using namespace trevolin;

class DesktopOpenerTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void reportsWhatWentWrong_data();
    void reportsWhatWentWrong();
    void missingXdgOpenIsSaidAtOnce();
    void linkArrivesWholeInASessionOfItsOwn();

  private:
    // Puts an xdg-open running `body` (sh) first on an otherwise empty PATH.
    bool InstallXdgOpen(const QByteArray& body);

    QTemporaryDir bin_;
    QByteArray path_;
};

void DesktopOpenerTest::init() {
    path_ = qgetenv("PATH");
    QVERIFY(bin_.isValid());
    qputenv("PATH", bin_.path().toUtf8());
}

void DesktopOpenerTest::cleanup() {
    qputenv("PATH", path_);
    QFile::remove(bin_.filePath(QStringLiteral("xdg-open")));
}

bool DesktopOpenerTest::InstallXdgOpen(const QByteArray& body) {
    QFile script(bin_.filePath(QStringLiteral("xdg-open")));
    if (!script.open(QIODevice::WriteOnly)) return false;
    script.write("#!/bin/sh\nPATH=/usr/bin:/bin\n" + body + "\n");
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void DesktopOpenerTest::reportsWhatWentWrong_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("reportWithinMs");
    QTest::addColumn<QString>("failure");  // "" for none
    const int usual = DesktopLinkOpener::kReportWithinMs;
    QTest::newRow("opened") << QByteArray("exit 0") << usual << QString();
    QTest::newRow("no handler") << QByteArray("exit 3") << usual
                                << QStringLiteral("没有能打开这个链接的程序（xdg-open 退出码 3）");
    QTest::newRow("handler failed") << QByteArray("sleep 0.2; exit 4") << usual
                                    << QStringLiteral("打开链接的程序出错（xdg-open 退出码 4）");
    QTest::newRow("odd exit code")
        << QByteArray("exit 7") << usual << QStringLiteral("xdg-open 退出码 7");
    QTest::newRow("killed") << QByteArray("kill -9 $$") << usual
                            << QStringLiteral("xdg-open 异常退出");
    // The browser ran in xdg-open's place and ended badly much later: the
    // link did open.
    QTest::newRow("late error") << QByteArray("sleep 0.6; exit 4") << 200 << QString();
}

void DesktopOpenerTest::reportsWhatWentWrong() {
    QFETCH(QByteArray, script);
    QFETCH(int, reportWithinMs);
    QFETCH(QString, failure);
    // The script leaves a mark once it has run, so "no failure" is seen after
    // it has ended, not before it started.
    QVERIFY(
        InstallXdgOpen("touch '" + bin_.filePath(QStringLiteral("ran")).toUtf8() + "'\n" + script));
    QFile::remove(bin_.filePath(QStringLiteral("ran")));
    DesktopLinkOpener opener(reportWithinMs);
    std::optional<QString> said;
    int calls = 0;
    opener.Open("https://example.com/s/1", [&](const QString& why) {
        said = why;
        ++calls;
    });
    QVERIFY(!said.has_value());  // the window thread never waits for it
    if (failure.isEmpty()) {
        QTRY_VERIFY(QFile::exists(bin_.filePath(QStringLiteral("ran"))));
        QTest::qWait(800);
        QVERIFY2(!said.has_value(), qPrintable(said.value_or(QString())));
    } else {
        QTRY_COMPARE(said.value_or(QString()), failure);
        QTest::qWait(100);
        QCOMPARE(calls, 1);
    }
}

void DesktopOpenerTest::missingXdgOpenIsSaidAtOnce() {
    DesktopLinkOpener opener;
    QString said;
    opener.Open("https://example.com/s/1", [&](const QString& why) { said = why; });
    QCOMPARE(said, QStringLiteral("找不到 xdg-open"));
}

void DesktopOpenerTest::linkArrivesWholeInASessionOfItsOwn() {
    const QByteArray out = bin_.filePath(QStringLiteral("out")).toUtf8();
    // $1 as given, then the session xdg-open runs in (field 6 of its stat).
    QVERIFY(InstallXdgOpen("printf '%s\\n' \"$1\" > '" + out +
                           ".tmp'; cut -d' ' -f6 /proc/$$/stat >> '" + out + ".tmp'; mv '" + out +
                           ".tmp' '" + out + "'"));
    DesktopLinkOpener opener;
    bool failed = false;
    const Text link = "tencent://AddContact/?fromId=45&subcmd=all&uin=123 x";
    opener.Open(link, [&](const QString&) { failed = true; });
    QTRY_VERIFY(QFile::exists(QString::fromUtf8(out)));
    QFile written(QString::fromUtf8(out));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = written.readAll().split('\n');
    QCOMPARE(lines.value(0).toStdString(), link);
    QVERIFY(lines.value(1).toLongLong() != static_cast<long long>(::getsid(0)));
    QTest::qWait(100);
    QVERIFY(!failed);
}

QTEST_GUILESS_MAIN(DesktopOpenerTest)
#include "DesktopOpenerTest.moc"
