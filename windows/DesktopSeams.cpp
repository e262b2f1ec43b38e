#include "windows/DesktopSeams.h"

#include <unistd.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

#include "session/QtText.h"

namespace trevolin {

QString OpenFailedNote(const QString& why) { return QStringLiteral("无法打开浏览器：") + why; }

QString XdgOpenExitReason(int exitCode) {
    // The exit codes xdg-open documents.
    switch (exitCode) {
        case 1:
            return QStringLiteral("xdg-open 不接受这个链接（退出码 1）");
        case 3:
            return QStringLiteral("没有能打开这个链接的程序（xdg-open 退出码 3）");
        case 4:
            return QStringLiteral("打开链接的程序出错（xdg-open 退出码 4）");
        default:
            return QStringLiteral("xdg-open 退出码 %1").arg(exitCode);
    }
}

void DesktopLinkOpener::Open(const Text& link, OpenFailed failed) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        if (failed) failed(QStringLiteral("找不到 xdg-open"));
        return;
    }
    // Owned by nobody: it deletes itself once xdg-open ends. One still
    // running when the client ends is left running (QProcess would kill it
    // when deleted, and the browser with it).
    auto* process = new QProcess();
    process->setProgram(program);
    process->setArguments({ToQString(link)});
    process->setStandardInputFile(QProcess::nullDevice());
    // No pipes: a browser writing to a pipe nobody reads would stall.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Its own session, so a Ctrl+C or a hang-up of the client's terminal
    // does not reach it or the browser it starts.
    process->setChildProcessModifier([] { ::setsid(); });

    struct Report {
        OpenFailed failed;
        QElapsedTimer since;
        int withinMs;
        void operator()(const QString& why) {
            if (failed && since.elapsed() <= withinMs) failed(why);
            failed = nullptr;
        }
    };
    auto report = std::make_shared<Report>(Report{std::move(failed), {}, reportWithinMs_});
    report->since.start();
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, report](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;
            (*report)(QStringLiteral("xdg-open 无法启动（%1）").arg(process->errorString()));
            process->deleteLater();
        });
    QObject::connect(process, &QProcess::finished, process,
                     [process, report](int exitCode, QProcess::ExitStatus status) {
                         if (status == QProcess::CrashExit) {
                             (*report)(QStringLiteral("xdg-open 异常退出"));
                         } else if (exitCode != 0) {
                             (*report)(XdgOpenExitReason(exitCode));
                         }
                         process->deleteLater();
                     });
    process->start();
}

namespace {

void ShowMessageBox(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);  // the windows it speaks for are on top too
    box.exec();
}

}  // namespace

void MessageBoxNotifier::Show(const Text& text) { ShowMessageBox(ToQString(text)); }

void MessageBoxNotifier::ShowUnicode(const std::u16string& text) {
    ShowMessageBox(QString::fromStdU16String(text));
}

}  // namespace trevolin
