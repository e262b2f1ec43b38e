#pragma once

// Runs the built client as a shell would: no display, no proxy variables
// unless a test sets them, and the output kept for the test to read.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>

namespace trevolin::testing {

struct ClientRun {
    int exitCode = -1;
    bool crashed = false;
    QString out;  // decoded as UTF-8
    QString err;

    [[nodiscard]] QString FirstErrLine() const { return err.section(QLatin1Char('\n'), 0, 0); }
    [[nodiscard]] QStringList OutLines() const {
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// A data folder of its own for each run, so no run finds the history or the
// verdicts of another, nor touches the user's own store.
inline QString FreshDataHome() {
    static QTemporaryDir root;
    static std::atomic<int> runs = 0;
    return root.path() + QStringLiteral("/run-") + QString::number(++runs);
}

// The caller's environment without a display or a platform plugin choice, so
// a run that needed a window would fail, and without proxy variables; with a
// fresh XDG_DATA_HOME.
inline QProcessEnvironment HeadlessEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), FreshDataHome());
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "http_proxy", "HTTP_PROXY",
          "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

// `variables` are "NAME=value" pairs added to the headless environment;
// `input` is what the client reads on its standard input.
inline ClientRun RunClient(const QStringList& arguments, const QStringList& variables = {},
                           const QByteArray& input = {}) {
    QProcessEnvironment environment = HeadlessEnvironment();
    for (const QString& variable : variables) {
        environment.insert(variable.section(QLatin1Char('='), 0, 0),
                           variable.section(QLatin1Char('='), 1));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TREVOLIN_CLIENT), arguments);
    ClientRun run;
    if (!process.waitForStarted()) return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(-1)) return run;
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace trevolin::testing
