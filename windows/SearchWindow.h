#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "session/ResultSession.h"
#include "session/SecretStore.h"
#include "session/ServerList.h"
#include "sources/SearchServer.h"
#include "sources/SiteRules.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"
#include "windows/FixedWindow.h"
#include "windows/ReportList.h"
#include "windows/SearchLayout.h"
#include "windows/SettingsDialog.h"
#include "windows/StartupTrace.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace trevolin {

class KeywordHistory;
class LinkOpener;
class ElidingLabel;
class FilterBar;
class KeywordDropDown;
class ListNotice;
class MemberWindow;
class Notifier;
class PressableLabel;
class RepeatedOpenGuard;
class ResultViewProxy;
class RowNote;
class Settings;
class Store;
template <class T>
struct SettingKey;

// What 设置's 测试连接 of a search server runs, on a worker: the server's
// health through `proxy`.
[[nodiscard]] ServerTester ServerHealthTester(const ProxyChoice& proxy);
// 设置's 测试连接 of a described site: its probe keyword searched through `proxy`.
[[nodiscard]] SiteTester DescribedSiteTester(const ProxyChoice& proxy);

struct SearchWindowSetup {
    Text siteRoot;  // "http://host/", the root of every URL the window fetches
    Text account1;
    Text account2;
    Text groupLink;
    LinkOpener* opener = nullptr;  // outlives the window
    Notifier* notifier = nullptr;  // outlives the window
    ProxyChoice proxy{};           // direct unless the command line or environment names one
    // Every row of a page resolved and checked by itself (自动检查分享链接),
    // unless the store remembers the user's own choice.
    bool autoCheck = true;
    // The keyword history, resolved shares, verdicts and the menu's switches
    // across runs; null to keep them for this window only.
    std::shared_ptr<Store> store{};
    // The proxy variables, used once 设置's proxy is emptied.
    ProxyEnvironment proxyEnvironment{};
    // The search servers the command line named, their logins in their
    // addresses; nothing for those saved in 设置.
    std::optional<std::vector<ServerAddress>> servers{};
    // Where the servers' passwords are kept; null for the desktop's keyring.
    std::shared_ptr<SecretKeeper> secrets{};
    // The described sites the command line named; nothing for those of the
    // user's sites folder.
    std::optional<std::vector<SiteRules>> siteRules{};
};

// The window the user works in: keyword, search, result list, paging, clock
// and the two contact links. Every page load runs off the window thread.
class SearchWindow : public FixedWindow {
    Q_OBJECT

  public:
    // The client area at first and at least; the user may enlarge it.
    static constexpr QSize kSize = kSearchLayoutSize;

    explicit SearchWindow(SearchWindowSetup setup);
    ~SearchWindow() override;

    [[nodiscard]] MemberWindow* Members() const;
    [[nodiscard]] ReportList* Results() const { return results_; }
    [[nodiscard]] ResultSession& Session() { return session_; }
    [[nodiscard]] KeywordHistory& History() { return *history_; }
    [[nodiscard]] Settings& UserSettings() { return *settings_; }
    [[nodiscard]] KeywordDropDown* HistoryDropDown() const { return dropDown_; }
    // The filter bar and its list of every row loaded; rows of that list are ids.
    // Both are made when first asked for, or when the bar first opens.
    [[nodiscard]] FilterBar* Filters();
    [[nodiscard]] ReportList* LoadedResults();
    [[nodiscard]] bool FilterBarOpen() const;
    // The list shows every row loaded, from every source: the filter bar is
    // open, or servers take part.
    [[nodiscard]] bool ListsAllRows() const;
    // The search servers the next search asks beside the site and the
    // described sites that are on.
    void SetServers(std::vector<std::shared_ptr<Source>> servers);
    // The described sites 设置 lists, on or off.
    [[nodiscard]] const std::vector<SiteRules>& DescribedSites() const { return describedSites_; }
    // Asks the servers of this list that are on, each with its password:
    // from `passwords` (by ServerPasswordKey), else from the keyring.
    void UseServers(const std::vector<ServerSetting>& servers,
                    const std::map<QString, QString>& passwords);
    // Opens the filter bar between the search row and the list, the list
    // giving up its height, or closes it, the page view back as it was.
    void ShowFilterBar(bool open);
    // Ctrl+F: opens the bar; in the bar, closes it; elsewhere, goes to its field.
    void ToggleFilterBar();
    // Loads the pages after those loaded (加载更多页).
    void LoadMorePages();

    void Search();
    void NextPage();
    void Jump();
    void ClockTick();
    void AddAuthorContact();
    void JoinAuthorGroup();
    // Opens 设置 (Ctrl+,), modal to this window, or raises it when open.
    void OpenSettings();
    // The 设置 dialog while it is open.
    [[nodiscard]] SettingsDialog* SettingsWindow() const;
    // Makes room for the filter bar, `height` pixels high, above the lists
    // (none for 0): the lists, their bottom where it was, give up that height.
    void SetFilterBarHeight(int height);

  signals:
    // SearchWindow has closed; MemberWindow went with it and the program ends.
    void closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // With no site at all, 设置 opens with the window, to ask for one.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // With the filter bar open, Esc closes the bar, not the window.
    void EscapePressed() override;

  private:
    void BuildControls();
    // Places every control for the window's size and the filter bar's height.
    void LayOut();
    // Where the window was last run, if that is on a screen; else centred.
    void PlaceAtStart();
    // Keeps the window's frame for the next run once the user changed it.
    void SaveFrame();
    void BuildHistory();
    void ShowKeywordMenu(QPoint at);
    // A menu switch that shows and sets the setting `key`.
    void BindSwitch(QAction* action, const SettingKey<bool>& key);
    void BindSession();
    // The servers of the start: those the command line named, else those saved.
    void StartServers();
    void ShowPage();
    // The count label, with how many rows 隐藏失效资源 hides now.
    void ShowCount();
    // Copies `text` and says so at `row` (none for -1).
    void Copy(int row, const QString& text);
    // Hands `link` to the desktop; a failure is said at `row`.
    void OpenAtRow(const Text& link, int row);
    void OpenContactLink(const Text& link);
    void OpenSelectedResult(int row);
    void ApplySelection(int row, const Text& link, const QString& note);
    void ShowMemberShares();
    void ShowResultMenu(int row, QPoint at);
    void OpenDetailPage(int row);
    void DockMemberWindow();
    // The bar and its list, the first time they are needed: most runs never
    // open the bar, and they cost start-up time.
    void BuildFilterBar();
    // A click on a heading of `list` sorts both lists.
    void MakeSortable(ReportList* list);
    // Both result lists sort by `column` (-1: the site's order).
    void ShowSort(int column, bool descending);
    // A click on a heading: up, down, the site's order; kept for later runs.
    void CycleSort(int column);
    void ApplyFilter();
    // Keeps what the bar holds for later runs.
    void SaveFilter();
    // The bar's net disks and summary, after rows or pages changed.
    void ShowLoadedPages();
    // What each list says in its own area (a page on its way, a page with
    // no row, a filter hiding every row), the rows greyed while a page loads.
    void ShowListNotices();
    // Clears the filter bar's words, net disk and state.
    void ClearFilter();
    // The list showing row `id` now and its row there; null and -1 when no list shows it.
    [[nodiscard]] std::pair<ReportList*, int> ListRowOf(int id) const;
    [[nodiscard]] RowNote* NoteOf(const ReportList* list) const;
    void ShowNoteAt(int id, const QString& text);
    void ShowSecondCaption();
    // False, after saying which characters, when the keyword box holds any
    // that code page 936 cannot hold.
    [[nodiscard]] bool KeywordCanBeSent();
    [[nodiscard]] Text Keyword() const;
    void UpdateBusyCursor();
    // What 设置 saved, applied at once: the next loads' site and proxy, the switches.
    void ApplySettings(const SettingsValues& values);
    // False, after saying so and opening 设置, when no site is set.
    [[nodiscard]] bool SiteIsSet();

    // The described sites of the start: those the command line named, else
    // the user's sites folder, whose unusable files the notice line names.
    void StartDescribedSites();
    // The page view, or the list of every row once other sources take part.
    void ShowSources();

    SearchWindowSetup setup_;
    std::vector<SiteRules> describedSites_;
    std::vector<QString> sitesOff_;  // the files of the described sites turned off
    std::vector<std::shared_ptr<Source>> servers_;  // the search servers asked
    // The passwords the command line gave with its servers, by ServerPasswordKey.
    std::map<QString, QString> namedPasswords_;
    unsigned long long serversAsked_ = 0;  // counts UseServers calls
    // Hands the links of rows to setup_.opener, a link clicked again soon not twice.
    RepeatedOpenGuard* rowLinks_ = nullptr;
    StartupTrace startupTrace_;  // before the members it times
    ResultSession session_;
    Settings* settings_ = nullptr;
    KeywordHistory* history_ = nullptr;
    KeywordDropDown* dropDown_ = nullptr;
    QPointer<MemberWindow> memberWindow_;
    QPointer<SettingsDialog> settingsDialog_;
    // What the open 设置 showed: a site or proxy this run was given on the
    // command line is saved only when the user changes it there.
    SettingsValues settingsShown_;
    bool shownBefore_ = false;
    int filterBarHeight_ = 0;
    // The frame the window was given at start: kept only once it differs.
    QRect startFrame_;
    QTimer* frameSave_ = nullptr;  // a drag or resize is saved once it rests

    QGroupBox* group_ = nullptr;
    QLabel* keywordLabel_ = nullptr;

    QLineEdit* keywordBox_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    ReportList* results_ = nullptr;
    QLabel* clockLabel_ = nullptr;
    ElidingLabel* countLabel_ = nullptr;
    QLabel* jumpLabel_ = nullptr;
    QLineEdit* pageBox_ = nullptr;
    QLabel* pageUnit_ = nullptr;
    QPushButton* jumpButton_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    PressableLabel* contactLink_ = nullptr;
    PressableLabel* groupLink_ = nullptr;
    QTimer* clock_ = nullptr;
    QMenu* resultMenu_ = nullptr;
    QMenu* emptyListMenu_ = nullptr;  // 筛选… and 设置…, where no row is
    QAction* copyLinkAndCode_ = nullptr;
    QPointer<ResultViewProxy> view_;  // the list owns it, and a test may replace it
    RowNote* note_ = nullptr;
    FilterBar* filterBar_ = nullptr;
    ReportList* loadedList_ = nullptr;
    QPointer<ResultViewProxy> loadedView_;
    RowNote* loadedNote_ = nullptr;
    ListNotice* pageNotice_ = nullptr;
    ListNotice* loadedNotice_ = nullptr;
    QPalette listPalette_;     // the lists' own, their rows not greyed
    bool rowsDimmed_ = false;  // the lists' rows are greyed while a page loads
    int titleExtra_ = 0;               // the width the titles' column has gained with the window
    QTimer* filterSave_ = nullptr;     // keeps what the bar holds once typing pauses
    QTimer* loadedChanged_ = nullptr;  // sums up the rows loaded once their changes pause

    int menuRow_ = -1;  // the row the context menu is for
};

}  // namespace trevolin
