// The Trevolin client: SearchWindow, and MemberWindow beside it.

#include <QApplication>

#include "app/Config.h"
#include "app/DesktopSeams.h"
#include "app/QtTranslations.h"
#include "app/SearchWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    trevolin::LoadQtTranslations();
    // SearchWindow has no task-bar entry, so Qt would not count it as the
    // last window; it ends the program itself when it closes.
    QApplication::setQuitOnLastWindowClosed(false);

    trevolin::DesktopLinkOpener opener;
    trevolin::MessageBoxNotifier notifier;
    trevolin::SearchWindow window(trevolin::SearchWindowSetup{
        trevolin::config::kSiteRoot, trevolin::config::kAuthorAccount1,
        trevolin::config::kAuthorAccount2, trevolin::config::kAuthorGroupLink, &opener, &notifier});
    QObject::connect(&window, &trevolin::SearchWindow::closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return QApplication::exec();
}
