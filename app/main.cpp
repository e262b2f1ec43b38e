// The Trevolin client: SearchWindow, and MemberWindow beside it; or, with
// --search, --share or --check, the same loads printed without a window; or,
// with --clear-history, the search box's history emptied.

#include <QApplication>
#include <QDateTime>
#include <cstdio>
#include <memory>

#include "app/CommandLine.h"
#include "app/Config.h"
#include "app/QuitSignals.h"
#include "cli/HeadlessSearch.h"
#include "session/Settings.h"
#include "session/ShareMemory.h"
#include "session/SiteAndProxy.h"
#include "store/Store.h"
#include "windows/AppIcon.h"
#include "windows/DesktopSeams.h"
#include "windows/QtTranslations.h"
#include "windows/SearchWindow.h"

namespace {

// The user's store, or null when it cannot be had; a line on stderr says why.
std::shared_ptr<trevolin::Store> OpenStore() {
    trevolin::Store::Opened opened = trevolin::Store::Open(trevolin::DefaultStorePath());
    if (!opened.notice.empty()) std::fprintf(stderr, "%s\n", opened.notice.c_str());
    if (opened.store) trevolin::DropExpired(*opened.store, QDateTime::currentMSecsSinceEpoch());
    return std::move(opened.store);
}

// The user's store, opened on first use and then shared by the whole run.
class StoreOnDemand {
  public:
    [[nodiscard]] const std::shared_ptr<trevolin::Store>& Get() {
        if (!opened_) {
            store_ = OpenStore();
            opened_ = true;
        }
        return store_;
    }

  private:
    std::shared_ptr<trevolin::Store> store_;
    bool opened_ = false;
};

int RunWindow(int argc, char** argv, const trevolin::CommandLine& line,
              const std::shared_ptr<trevolin::Store>& store) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(trevolin::AppIcon());
    // Lets the desktop match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.trevolin.Trevolin"));
    trevolin::LoadQtTranslations();
    // SearchWindow has no task-bar entry, so Qt would not count it as the
    // last window; it ends the program itself when it closes.
    QApplication::setQuitOnLastWindowClosed(false);

    trevolin::DesktopLinkOpener opener;
    trevolin::MessageBoxNotifier notifier;
    trevolin::SearchWindow window(trevolin::SearchWindowSetup{
        line.siteRoot, trevolin::config::kAuthorAccount1, trevolin::config::kAuthorAccount2,
        trevolin::config::kAuthorGroupLink, &opener, &notifier, line.proxy, true, store,
        line.proxyEnvironment,
        line.sourcesNamed ? std::optional(line.serverAddresses) : std::nullopt, {},
        line.sourcesNamed ? std::optional(line.siteRules) : std::nullopt});
    QObject::connect(&window, &trevolin::SearchWindow::closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    // A logout or a kill ends the window as Esc does: loads cancelled, exit 0.
    const trevolin::QuitSignals quitSignals([&window] {
        window.close();
        QApplication::exit(0);  // also out of any message box the window has open
    });
    window.show();
    const int exitCode = QApplication::exec();
    // A load still running may hold the store past this point; what the
    // window asked to keep is written now, also after SIGTERM.
    if (store) store->Flush();
    return exitCode;
}

// Whether a message box has a display to appear on; without one the refusal
// on stderr is all there is.
bool HasDisplay() {
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

// A refusal that a person who started the client from the menu would never
// see on stderr is shown in a message box too; the run still fails.
int ShowRefusal(int argc, char** argv, const trevolin::CommandLine& line) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(trevolin::AppIcon());
    trevolin::LoadQtTranslations();
    const trevolin::QuitSignals quitSignals([] { QApplication::exit(trevolin::kExitBadCommandLine); });
    trevolin::MessageBoxNotifier().ShowUnicode(line.windowMessage.toStdU16String());
    return trevolin::kExitBadCommandLine;
}

}  // namespace

int main(int argc, char** argv) {
    using trevolin::RunMode;
    StoreOnDemand store;
    // Everything but the window runs before, and without, a display. What
    // 设置 saved is read only for a run that loads without --site or --proxy.
    const trevolin::CommandLine line = trevolin::ParseCommandLine(
        trevolin::ArgumentsOf(argc, argv), trevolin::config::kSiteRoot,
        trevolin::ProxyEnvironment::Read(),
        [] { return trevolin::SavedConnectionIn(trevolin::DefaultStorePath()); });
    for (const QString& notice : line.notices)
        std::fprintf(stderr, "%s\n", notice.toUtf8().constData());
    switch (line.mode) {
        case RunMode::Help:
        case RunMode::Version:
            std::fputs(line.message.toStdString().c_str(), stdout);
            return 0;
        case RunMode::Refused:
            std::fprintf(stderr, "%s\n", line.message.toStdString().c_str());
            if (!line.headless && !line.windowMessage.isEmpty() && HasDisplay()) {
                return ShowRefusal(argc, argv, line);
            }
            return trevolin::kExitBadCommandLine;
        case RunMode::ClearHistory: {
            const std::shared_ptr<trevolin::Store>& opened = store.Get();
            if (!opened) return 1;
            // The one line below says it all; the store's own complaint would repeat it.
            opened->SetComplaint({});
            trevolin::SqliteStatus outcome;
            opened->ClearHistory(
                [&outcome](const trevolin::SqliteStatus& status) { outcome = status; });
            opened->Flush();
            if (!outcome.ok()) {
                std::fprintf(stderr, "trevolin: the search history was not cleared: %s\n",
                             outcome.message.c_str());
                return 1;
            }
            return 0;
        }
        case RunMode::Search:
        case RunMode::Sources:
        case RunMode::Share:
        case RunMode::Check: {
            // The share work's answers come through an event loop; no display is needed.
            const QCoreApplication app(argc, argv);
            trevolin::HeadlessJob job = line.Job();
            // Only what --resolve and --check find out is kept; a search
            // without a window leaves no history.
            if (line.resolve || line.mode == RunMode::Check) job.store = store.Get();
            const trevolin::HeadlessResult result = trevolin::RunHeadless(job);
            std::fputs(result.out.c_str(), stdout);
            std::fputs(result.err.c_str(), stderr);
            return result.exitCode;
        }
        case RunMode::Window:
            break;
    }
    return RunWindow(argc, argv, line, store.Get());
}
