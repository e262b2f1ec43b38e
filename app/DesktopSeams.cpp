#include "app/DesktopSeams.h"

#include <QMessageBox>
#include <QProcess>

#include "app/QtText.h"

namespace trevolin {

void DesktopLinkOpener::Open(const Text& link) {
    QProcess::startDetached(QStringLiteral("xdg-open"), {ToQString(link)});
}

void MessageBoxNotifier::Show(const Text& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), ToQString(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);  // the windows it speaks for are on top too
    box.exec();
}

}  // namespace trevolin
