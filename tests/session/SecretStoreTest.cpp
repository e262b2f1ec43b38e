// The desktop's keyring where none answers (no Secret Service on the bus, as
// under the tests): a write reports the failure as no keyring, and the
// password is not put anywhere else instead.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "session/SecretStore.h"

using namespace trevolin;

class SecretStoreTest : public QObject {
    Q_OBJECT

  private slots:
    void withoutAKeyringAWriteFailsAndKeepsNothing();
};

void SecretStoreTest::withoutAKeyringAWriteFailsAndKeepsNothing() {
    // Where a fallback would write its files.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());

    const QString key = ServerPasswordKey({QStringLiteral("http://127.0.0.1:9/"), true,
                                           QStringLiteral("tester")});
    const QString password = QStringLiteral("pw-keyring-5c1e");
    DesktopKeyring keyring;
    QObject context;
    std::optional<SecretFault> written;
    keyring.Write(key, password, &context, [&](SecretFault fault) { written = fault; });
    // D-Bus answers a call to no service at once; its own timeout is 25 s.
    QTRY_VERIFY_WITH_TIMEOUT(written.has_value(), 30000);
    if (written->ok()) {
        keyring.Remove(key, &context, [](SecretFault) {});
        QSKIP("a keyring answered on this machine");
    }
    QVERIFY2(written->kind == SecretFault::Kind::NoKeyring, qPrintable(written->text));

    std::optional<SecretFault> read;
    std::optional<QString> found;
    keyring.Read(key, &context, [&](std::optional<QString> password, SecretFault fault) {
        found = std::move(password);
        read = fault;
    });
    QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 30000);
    QVERIFY(!found.has_value());
    QVERIFY(!read->ok());

    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(password.toUtf8()), qPrintable(file.fileName()));
    }
}

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "SecretStoreTest.moc"
