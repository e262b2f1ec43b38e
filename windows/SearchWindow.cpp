/*
 * The main search window: it builds its controls by hand, places them from a layout computed for
 * the current size, and drives a ResultSession whose models feed two ReportLists. The page list
 * (results_) shows one page of rows through view_. A second list of every loaded row (loadedList_)
 * has its own proxy, note and notice; it is built the first time the filter bar or server rows
 * need it, and only one of the two lists is visible at a time. Session signals such as pageShown,
 * loadingChanged and sourcesChanged drive the labels, notices and greyed palette. Menu actions and
 * row activations turn list rows into session ids before calling the session. Settings keep sort,
 * filter, switches and the window frame, with single-shot timers delaying the frame and filter
 * saves; closing flushes pending saves and cancels the session's work.
 */
#include "windows/SearchWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStringListModel>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>

#include "member/MemberPages.h"
#include "session/KeywordCheck.h"
#include "session/KeywordHistory.h"
#include "session/QtText.h"
#include "session/ResultTableModel.h"
#include "session/Settings.h"
#include "session/SiteAndProxy.h"
#include "text/CodePage.h"
#include "text/TextOps.h"
#include "windows/Captions.h"
#include "windows/DesktopSeams.h"
#include "windows/ElidingLabel.h"
#include "windows/FilterBar.h"
#include "windows/KeywordDropDown.h"
#include "windows/ListNotice.h"
#include "windows/LayoutFont.h"
#include "windows/MemberDock.h"
#include "windows/MemberWindow.h"
#include "windows/PrefilledText.h"
#include "windows/PressableLabel.h"
#include "windows/RepeatedOpenGuard.h"
#include "windows/ReportList.h"
#include "windows/ResultViewProxy.h"
#include "windows/RowNote.h"
#include "windows/SavedFrame.h"
#include "windows/SettingsDialog.h"

namespace trevolin {
namespace {

// The size is in pixels rather than points: 19 for the keyword box, 12 for the lists and the page
// label.
QFont BoldFont(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Bold);
    return font;
}

// The result lists' columns at the window's default size.
const std::vector<int> kColumnWidths = {160, 160, 180, 180};
// Only half of this, 80, is used: it is the narrowest LayOut lets the title column (column 1)
// become when the window shrinks.
constexpr int kTitleColumnWidth = 160;

// Writes to the system clipboard; Copy() then tells the user with a note at the row.
void CopyToClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

// What the count label adds while 隐藏失效资源 hides rows of the page shown.
QString HiddenRowsText(int hidden) { return QStringLiteral("（已隐藏 %1 个失效）").arg(hidden); }

// LayOut() gives every control its place.
template <class Widget>
Widget* Named(Widget* widget, const char* name) {
    // The names are UTF-8 literals, many of them Chinese, so they are decoded with fromUtf8 rather
    // than Latin-1.
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// How long a drag or a resize rests before the frame is saved.
constexpr int kFrameSaveDelayMs = 500;

}  // namespace

// The order of steps matters. Controls must exist before the saved sort is shown and before the
// session is bound. frameSave_ is created last, so the resize and move made by PlaceAtStart find
// it null in resizeEvent and moveEvent and do not schedule a save of the starting frame.
SearchWindow::SearchWindow(SearchWindowSetup setup)
    : FixedWindow(kSize,
                  Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                      Qt::WindowStaysOnTopHint,
                  Sizing::Enlargeable),
      setup_(std::move(setup)),
      session_({setup_.siteRoot, setup_.proxy, setup_.store}),
      settings_(new Settings(setup_.store, this)),
      history_(new KeywordHistory(setup_.store, SystemWallClock(), this)) {
    // Each Step call marks the end of one startup stage under the given name.
    startupTrace_.Step("session-settings-history");
    rowLinks_ = new RepeatedOpenGuard(setup_.opener, this);
    // setup_.autoCheck only supplies the default for the AutoCheck setting.
    settings_->SetDefault(Settings::AutoCheck, setup_.autoCheck);
    setObjectName(QStringLiteral("SearchWindow"));
    setWindowTitle(ToQString(FirstCaption(setup_.account1, setup_.account2)));
    BuildControls();
    startupTrace_.Step("controls");
    // Only results_ exists yet; loadedList_ gets the same clickable header in BuildFilterBar.
    MakeSortable(results_);
    // ShowSort skips the loaded list while it is null, so the saved sort is applied to it again
    // when it is built.
    ShowSort(settings_->Value(Settings::SortColumn), settings_->Value(Settings::SortDescending));
    startupTrace_.Step("saved-sort");
    BuildHistory();
    startupTrace_.Step("drop-down");
    BindSession();
    StartServers();
    startupTrace_.Step("bind-session");
    PlaceAtStart();
    startupTrace_.Step("saved-place");
    // Moves and resizes restart this timer, so the frame is written once, 500 ms after they stop.
    frameSave_ = new QTimer(this);
    frameSave_->setObjectName(QStringLiteral("frameSave"));
    frameSave_->setSingleShot(true);
    frameSave_->setInterval(kFrameSaveDelayMs);
    connect(frameSave_, &QTimer::timeout, this, &SearchWindow::SaveFrame);
}

// A frame save still pending is written at once rather than lost. The session's work is cancelled
// before the member window goes, and deleting a null pointer does nothing when that window was
// never opened.
SearchWindow::~SearchWindow() {
    if (frameSave_->isActive()) SaveFrame();
    session_.CancelAll();
    delete memberWindow_.data();
}

// The available areas of all screens go to FrameToRestore, which decides how much of the saved
// frame still applies. The saved size can be kept even when the saved place is not. Without a
// place, the window is centred on the primary screen's available area.
void SearchWindow::PlaceAtStart() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.append(screen->availableGeometry());
    }
    const std::optional<RestoredFrame> saved =
        FrameToRestore(settings_->Value(Settings::WindowFrame), kSize, areas);
    if (saved) resize(saved->size);
    if (saved && saved->place) {
        move(*saved->place);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For a 1920x1040 area at 0,0 the centre is (959,519); a 600x400 window then moves to
        // (659,319).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // SaveFrame compares against this to tell whether the user moved or resized the window.
    startFrame_ = QRect(pos(), size());
}

void SearchWindow::SaveFrame() {
    // Stopped first, so a direct call from closeEvent or the destructor is not followed by a
    // second save from the timer.
    frameSave_->stop();
    const QRect frame(pos(), size());
    // A window never moved nor resized leaves nothing behind: the next run
    // centres it on the screen it then has.
    if (frame == startFrame_ && settings_->Value(Settings::WindowFrame).empty()) return;
    // Once any frame is stored it is always overwritten, even by the starting frame, so a window
    // dragged back to where it began still replaces the older saved place.
    settings_->Set(Settings::WindowFrame, SavedFrameText(frame));
}

// Null until the first ShowMemberShares.
MemberWindow* SearchWindow::Members() const { return memberWindow_.data(); }

// Every control is a child of group_. LayOut runs only after all of them exist, because it sets
// the geometry of each one; the link labels are styled after that.
void SearchWindow::BuildControls() {
    group_ = Named(new QGroupBox(QStringLiteral("全网资源搜索神器"), this), "分组框1");

    keywordLabel_ =
        Named(new QLabel(QStringLiteral("请输入需要查找的资源内容："), group_), "搜索标签");
    keywordBox_ = Named(new QLineEdit(QStringLiteral("C语言"), group_), "搜索框");
    keywordBox_->setFont(BoldFont(19));
    searchButton_ = Named(new QPushButton(QStringLiteral("全网搜索资源"), group_), "全网搜索");

    // The list shows session_.Model() through view_, which sorts rows and can hide dead ones; the
    // column widths are those for the default window size.
    results_ = Named(new ReportList(session_.Model(), kColumnWidths, group_), "超级列表框1");
    view_ = new ResultViewProxy();
    results_->SetProxy(view_);
    view_->HoldRowsOf(results_);
    results_->setFont(BoldFont(12));

    clockLabel_ = Named(new QLabel(group_), "标签4");
    countLabel_ = Named(new ElidingLabel(QStringLiteral("当前找到资源数为："), group_), "资源数");
    jumpLabel_ = Named(new QLabel(QStringLiteral("跳转到第"), group_), "标签1");
    pageBox_ = Named(new QLineEdit(group_), "页数_编辑框");
    pageUnit_ = Named(new QLabel(QStringLiteral("页"), group_), "标签2");
    jumpButton_ = Named(new QPushButton(QStringLiteral("跳转"), group_), "跳转按钮");
    pageLabel_ = Named(new QLabel(group_), "标签3");
    pageLabel_->setFont(BoldFont(12));
    nextButton_ = Named(new QPushButton(QStringLiteral("下一页资源"), group_), "下一页按钮");

    contactLink_ = Named(new PressableLabel(QStringLiteral("联系并添加作者"), group_), "透明标签1");
    groupLink_ = Named(new PressableLabel(QStringLiteral("获取更多更好玩儿的软件作者群"), group_),
                       "透明标签2");
    LayOut();
    // The contact link is drawn in red and the group link in blue.
    const std::pair<QLabel*, QColor> links[] = {{contactLink_, QColor(255, 0, 0)},
                                                {groupLink_, QColor(0, 0, 255)}};
    for (const auto& [label, colour] : links) {
        QPalette text = label->palette();
        text.setColor(QPalette::WindowText, colour);
        label->setPalette(text);
        label->setAutoFillBackground(false);  // drawn over whatever lies behind
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setWordWrap(false);
        label->setCursor(Qt::PointingHandCursor);
    }

    // note_ shows short notes over a row of results_; pageNotice_ shows page-wide messages over
    // the same list.
    note_ = new RowNote(results_);
    pageNotice_ = new ListNotice(results_);
    pageNotice_->setObjectName(QStringLiteral("pageNotice"));
    // The list's own palette is kept so that ShowListNotices can grey the text while loading and
    // then return to exactly this.
    listPalette_ = results_->palette();
    resultMenu_ = new QMenu(this);
    resultMenu_->setObjectName(QStringLiteral("resultMenu"));
    // Each entry acts on a session row id, not on a row of either list.
    const struct {
        const char* text;
        const char* name;
        std::function<void(int row)> act;
    } actions[] = {
        {"打开分享链接", "openShareLink",
         [this](int row) {
             // ListRowOf finds which visible list holds the id and at what row; nothing opens when
             // it is in neither.
             if (const auto [list, listRow] = ListRowOf(row); list != nullptr) list->Open(listRow);
         }},
        {"复制分享链接", "copyShareLink", [this](int row) { session_.CopyShareLink(row); }},
        {"复制链接和提取码", "copyLinkAndCode", [this](int row) { session_.CopyLinkAndCode(row); }},
        {"复制详情页地址", "copyDetailPageUrl",
         [this](int row) { Copy(row, ToQString(session_.DetailPageUrl(row))); }},
        {"在浏览器中打开详情页", "openDetailPage", [this](int row) { OpenDetailPage(row); }},
        {"重新检查", "recheck", [this](int row) { session_.Recheck(row); }},
    };
    for (const auto& [text, name, act] : actions) {
        QAction* action = resultMenu_->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::fromUtf8(name));
        // The row is the one the menu was opened for, while it is listed.
        connect(action, &QAction::triggered, this, [this, act = act] {
            // menuRow_ is -1 after a new page (ShowPage), and Row returns null for an id no longer
            // held, so a menu left over from an older page does nothing.
            if (session_.Row(menuRow_) != nullptr) act(menuRow_);
        });
    }
    // Kept so that ShowResultMenu can enable it only for rows that have an extraction code;
    // findChild finds it by object name because the menu is its parent.
    copyLinkAndCode_ = resultMenu_->findChild<QAction*>(QStringLiteral("copyLinkAndCode"));
    resultMenu_->addSeparator();
    QAction* autoCheck = resultMenu_->addAction(QStringLiteral("自动检查分享链接"));
    autoCheck->setObjectName(QStringLiteral("autoCheck"));
    autoCheck->setCheckable(true);
    // BindSwitch keeps the check mark and the setting in step in both directions.
    BindSwitch(autoCheck, Settings::AutoCheck);
    QAction* hideDead = resultMenu_->addAction(QStringLiteral("隐藏失效资源"));
    hideDead->setObjectName(QStringLiteral("hideDead"));
    hideDead->setCheckable(true);
    BindSwitch(hideDead, Settings::HideDead);
    resultMenu_->addSeparator();
    QAction* filter = resultMenu_->addAction(QStringLiteral("筛选…"));
    filter->setObjectName(QStringLiteral("openFilterBar"));
    // This shortcut labels the menu item and only acts while the menu is open. The window-wide
    // QShortcut below handles Ctrl+F otherwise, and it toggles the bar instead of only opening it.
    filter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(filter, &QAction::triggered, this, [this] { ShowFilterBar(true); });
    auto* filterKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    filterKey->setObjectName(QStringLiteral("filterShortcut"));
    filterKey->setContext(Qt::WindowShortcut);
    connect(filterKey, &QShortcut::activated, this, &SearchWindow::ToggleFilterBar);
    QAction* settings = resultMenu_->addAction(QStringLiteral("设置…"));
    settings->setObjectName(QStringLiteral("openSettings"));
    // As with the filter item, the window-wide QShortcut below makes Ctrl+, work while the menu is
    // closed.
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, &SearchWindow::OpenSettings);
    auto* settingsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    settingsKey->setObjectName(QStringLiteral("settingsShortcut"));
    settingsKey->setContext(Qt::WindowShortcut);
    connect(settingsKey, &QShortcut::activated, this, &SearchWindow::OpenSettings);
    // Where no row is (before any search), a right-click still finds 筛选… and 设置….
    emptyListMenu_ = new QMenu(this);
    emptyListMenu_->setObjectName(QStringLiteral("emptyListMenu"));
    // The same QAction objects are shared, so both menus trigger the same connected slots.
    emptyListMenu_->addActions({filter, settings});
    connect(results_, &ReportList::emptyMenuRequested, emptyListMenu_,
            [this](QPoint at) { emptyListMenu_->popup(at); });
    // The current value is applied once now; Watch applies later changes.
    view_->SetHideDead(settings_->Value(Settings::HideDead));
    settings_->Watch(Settings::HideDead, view_, [this](bool on) { view_->SetHideDead(on); });
    // The count label says how many rows of the page are hidden.
    connect(view_, &QAbstractItemModel::rowsInserted, this, &SearchWindow::ShowCount);
    connect(view_, &QAbstractItemModel::rowsRemoved, this, &SearchWindow::ShowCount);
    connect(view_, &QAbstractItemModel::modelReset, this, &SearchWindow::ShowCount);
    connect(view_, &QAbstractItemModel::layoutChanged, this, &SearchWindow::ShowCount);

    clock_ = new QTimer(this);
    clock_->setObjectName(QStringLiteral("时钟1"));
    // QTimer does not fire on start, so the clock label stays empty for the first second.
    clock_->setInterval(1000);
    clock_->start();

    connect(searchButton_, &QPushButton::clicked, this, &SearchWindow::Search);
    connect(keywordBox_, &QLineEdit::returnPressed, this, &SearchWindow::Search);
    connect(nextButton_, &QPushButton::clicked, this, &SearchWindow::NextPage);
    connect(jumpButton_, &QPushButton::clicked, this, &SearchWindow::Jump);
    connect(pageBox_, &QLineEdit::returnPressed, this, &SearchWindow::Jump);
    // The page's list counts its rows from the page's first; the session, by id.
    connect(results_, &ReportList::rowActivated, this,
            [this](int row) { OpenSelectedResult(session_.ShownRowId(row)); });
    connect(results_, &ReportList::rowMenuRequested, this,
            [this](int row, QPoint at) { ShowResultMenu(session_.ShownRowId(row), at); });
    connect(clock_, &QTimer::timeout, this, &SearchWindow::ClockTick);
    connect(contactLink_, &PressableLabel::pressed, this, &SearchWindow::AddAuthorContact);
    connect(groupLink_, &PressableLabel::pressed, this, &SearchWindow::JoinAuthorGroup);
}

void SearchWindow::LayOut() {
    // The rectangles depend only on the window size and the filter bar's height (0 while the bar
    // is closed).
    const SearchLayout layout = LayOutSearchWindow(size(), filterBarHeight_);
    group_->setGeometry(layout.group);
    const std::pair<QWidget*, QRect> places[] = {
        {keywordLabel_, layout.keywordLabel}, {keywordBox_, layout.keywordBox},
        {searchButton_, layout.searchButton}, {results_, layout.list},
        {clockLabel_, layout.clock},          {countLabel_, layout.count},
        {jumpLabel_, layout.jumpLabel},       {pageBox_, layout.pageBox},
        {pageUnit_, layout.pageUnit},         {jumpButton_, layout.jumpButton},
        {pageLabel_, layout.pageLabel},       {nextButton_, layout.nextButton},
        {contactLink_, layout.contactLink},   {groupLink_, layout.groupLink},
    };
    for (const auto& [widget, place] : places) widget->setGeometry(place);
    // The list of every row loaded stands in for the page's while the bar is open.
    if (loadedList_ != nullptr) loadedList_->setGeometry(layout.list);
    // A closed bar gets an empty rectangle and keeps its old geometry while hidden.
    if (filterBar_ != nullptr && !layout.filterBar.isEmpty()) {
        filterBar_->setGeometry(layout.filterBar);
    }
    // The titles take the width the window gains or loses, on top of what
    // the user dragged the column to; at the default size they are as ever.
    const int extra = std::max(0, width() - kSize.width());
    if (extra != titleExtra_) {
        for (ReportList* list : {results_, loadedList_}) {
            if (list == nullptr) continue;
            list->setColumnWidth(
                1, std::max(kTitleColumnWidth / 2, list->columnWidth(1) + extra - titleExtra_));
        }
        titleExtra_ = extra;
    }
}

void SearchWindow::SetFilterBarHeight(int height) {
    // Negative heights become 0, which the layout treats as no bar.
    filterBarHeight_ = std::max(0, height);
    LayOut();
}

FilterBar* SearchWindow::Filters() {
    // Building on demand means callers always get a non-null bar.
    BuildFilterBar();
    return filterBar_;
}

ReportList* SearchWindow::LoadedResults() {
    // Also builds the bar first, so the loaded list is never null when returned.
    BuildFilterBar();
    return loadedList_;
}

void SearchWindow::MakeSortable(ReportList* list) {
    // Up, down, the site's order.
    QHeaderView* header = list->horizontalHeader();
    header->setSectionsClickable(true);
    header->setToolTip(QStringLiteral("单击列标题排序：升序、降序、恢复网站的顺序"));
    connect(header, &QHeaderView::sectionClicked, this, &SearchWindow::CycleSort);
}

void SearchWindow::BuildFilterBar() {
    // Runs its body once; later calls return at once. The bar and the loaded list start hidden.
    if (filterBar_ != nullptr) return;
    filterBar_ = new FilterBar(group_);
    filterBar_->hide();
    std::vector<int> widths;
    // The page list's columns as they are now: as wide as the window made
    // them, or as the user dragged them.
    for (int column = 0; column < ResultTableModel::kColumns; ++column) {
        widths.push_back(results_->columnWidth(column));
    }
    loadedList_ = new ReportList(session_.LoadedModel(), widths, group_);
    loadedList_->setObjectName(QStringLiteral("loadedResults"));
    loadedList_->setFont(results_->font());
    // Copies the page list's current palette, which is greyed if a load is under way;
    // ShowListNotices later sets both lists from listPalette_.
    loadedList_->setPalette(results_->palette());
    loadedList_->hide();
    loadedView_ = new ResultViewProxy(ResultViewProxy::Rows::Loaded);
    loadedList_->SetProxy(loadedView_);
    loadedView_->HoldRowsOf(loadedList_);
    loadedView_->SetHideDead(settings_->Value(Settings::HideDead));
    settings_->Watch(Settings::HideDead, loadedView_,
                     [this](bool on) { loadedView_->SetHideDead(on); });
    loadedNote_ = new RowNote(loadedList_);
    loadedNotice_ = new ListNotice(loadedList_);
    loadedNotice_->setObjectName(QStringLiteral("loadedNotice"));
    connect(loadedList_, &ReportList::rowActivated, this, &SearchWindow::OpenSelectedResult);
    connect(loadedList_, &ReportList::rowMenuRequested, this, &SearchWindow::ShowResultMenu);

    MakeSortable(loadedList_);
    ShowSort(settings_->Value(Settings::SortColumn), settings_->Value(Settings::SortDescending));

    // The end of the list, reached by the wheel, the scroll bar or the
    // keyboard, asks for the pages after it; a list that shrinks under a
    // filter asks for nothing, as typing never does.
    QScrollBar* scroll = loadedList_->verticalScrollBar();
    // actionTriggered fires only for user actions on the bar, not when filtering removes rows and
    // the maximum drops. maximum() > 0 requires something to scroll; lists that fit without
    // scrolling are handled in eventFilter.
    connect(scroll, &QScrollBar::actionTriggered, this, [this, scroll] {
        if (scroll->maximum() > 0 && scroll->sliderPosition() == scroll->maximum()) {
            LoadMorePages();
        }
    });
    // The viewport receives the wheel events and the list itself receives the key presses;
    // eventFilter watches for both.
    loadedList_->viewport()->installEventFilter(this);
    loadedList_->installEventFilter(this);

    filterSave_ = new QTimer(this);
    filterSave_->setSingleShot(true);
    // The filter is saved 500 ms after its last change, and the loaded view is refreshed at most
    // once per 100 ms burst.
    filterSave_->setInterval(500);
    connect(filterSave_, &QTimer::timeout, this, &SearchWindow::SaveFilter);
    loadedChanged_ = new QTimer(this);
    loadedChanged_->setSingleShot(true);
    loadedChanged_->setInterval(100);
    connect(loadedChanged_, &QTimer::timeout, this, &SearchWindow::ShowLoadedPages);
    const auto soon = [this] {
        // The timer is started only when idle and never restarted. Signals at 0, 40 and 90 ms
        // therefore give one ShowLoadedPages at 100 ms, and nothing runs while the bar is closed.
        if (FilterBarOpen() && !loadedChanged_->isActive()) loadedChanged_->start();
    };
    connect(loadedView_, &QAbstractItemModel::rowsInserted, this, soon);
    connect(loadedView_, &QAbstractItemModel::rowsRemoved, this, soon);
    connect(loadedView_, &QAbstractItemModel::modelReset, this, soon);
    connect(session_.LoadedModel(), &QAbstractItemModel::dataChanged, this, soon);
    connect(&session_, &ResultSession::loadedPagesChanged, this, soon);

    // What the bar held in the last run, before anything listens.
    filterBar_->Restore(
        QString::fromStdString(settings_->Value(Settings::FilterWords)),
        QString::fromStdString(settings_->Value(Settings::FilterCloud)),
        StateChoiceOfId(QString::fromStdString(settings_->Value(Settings::FilterState)))
            .value_or(StateChoice::Any),
        QString::fromStdString(settings_->Value(Settings::FilterSource)));
    connect(filterBar_, &FilterBar::filterChanged, this, &SearchWindow::ApplyFilter);
    connect(filterBar_, &FilterBar::moreRequested, this, &SearchWindow::LoadMorePages);
    connect(loadedList_, &ReportList::emptyMenuRequested, emptyListMenu_,
            [this](QPoint at) { emptyListMenu_->popup(at); });
    // LayOut gives the new list and bar their rectangles now that they exist.
    LayOut();
    ShowListNotices();
}

bool SearchWindow::FilterBarOpen() const {
    // Whether the window itself is shown or not.
    return filterBar_ != nullptr && !filterBar_->isHidden();
}

// The list of every loaded row is used while the bar is open, and also whenever the session has
// servers, even with the bar closed.
bool SearchWindow::ListsAllRows() const { return FilterBarOpen() || session_.HasServers(); }

void SearchWindow::ShowSources() {
    const bool all = ListsAllRows();
    if (all) BuildFilterBar();
    if (loadedList_ == nullptr) return;
    // Focus is noted before the swap, because hiding the focused list would move focus elsewhere.
    const bool focused = results_->hasFocus() || loadedList_->hasFocus();
    loadedList_->setVisible(all);
    results_->setVisible(!all);
    if (focused) (all ? loadedList_ : results_)->setFocus(Qt::OtherFocusReason);
    ShowListNotices();
}

// There are three cases: a closed bar opens; an open bar holding focus closes; an open bar without
// focus takes it, with its words selected.
void SearchWindow::ToggleFilterBar() {
    if (!FilterBarOpen()) return ShowFilterBar(true);
    if (filterBar_->isAncestorOf(QApplication::focusWidget())) return ShowFilterBar(false);
    filterBar_->Words()->setFocus(Qt::ShortcutFocusReason);
    filterBar_->Words()->selectAll();
}

void SearchWindow::ShowFilterBar(bool open) {
    if (open) BuildFilterBar();
    // Asking for the state the bar already has only moves focus to the words box when opening.
    if (open == FilterBarOpen()) {
        if (open) filterBar_->Words()->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    // Worked out before hiding, since hiding the bar moves focus away from it.
    const bool focusInBar =
        filterBar_->isAncestorOf(QApplication::focusWidget()) || loadedList_->hasFocus();
    filterBar_->setVisible(open);
    SetFilterBarHeight(open ? FilterBar::kHeight : 0);
    // ListsAllRows now sees the bar's new visibility; with servers the loaded list stays shown
    // after the bar closes.
    loadedList_->setVisible(ListsAllRows());
    results_->setVisible(!ListsAllRows());
    // The bar's rules apply while it is open.
    loadedView_->SetRowFilter(open ? filterBar_->Filter() : RowFilter{});
    session_.SetShowLoadedPages(open);
    resultMenu_->hide();
    if (open) {
        ShowLoadedPages();
        filterBar_->Words()->setFocus(Qt::ShortcutFocusReason);
    } else {
        // Closing saves the filter at once instead of waiting for the timer.
        SaveFilter();
        if (focusInBar) (ListsAllRows() ? loadedList_ : results_)->setFocus(Qt::OtherFocusReason);
    }
}

void SearchWindow::SaveFilter() {
    // Stopping the timer keeps a direct call from being followed by a second save.
    filterSave_->stop();
    // Settings write only what changed.
    settings_->Set(Settings::FilterWords, filterBar_->Words()->text().toStdString());
    settings_->Set(Settings::FilterCloud, filterBar_->Cloud().toStdString());
    settings_->Set(Settings::FilterSource, filterBar_->Source().toStdString());
    settings_->Set(Settings::FilterState, StateChoiceId(filterBar_->State()).toStdString());
}

void SearchWindow::ApplyFilter() {
    // The rules are pushed to the view at once; only the save waits for filterSave_.
    loadedView_->SetRowFilter(FilterBarOpen() ? filterBar_->Filter() : RowFilter{});
    filterSave_->start();
    if (FilterBarOpen()) ShowLoadedPages();
}

void SearchWindow::ShowLoadedPages() {
    if (filterBar_ == nullptr) return;
    filterBar_->SetCloudCounts(session_.CloudCounts());
    filterBar_->SetSources(session_.Sources());
    const LoadedPages loaded = session_.Loaded();
    filterBar_->SetSummary(FilterSummaryText(loaded, loadedView_->rowCount()));
    // More can be asked for only when no load is running and the session says more pages exist.
    filterBar_->MoreButton()->setEnabled(!loaded.loading && loaded.more);
    ShowListNotices();
}

void SearchWindow::ShowListNotices() {
    const bool loading = session_.Loading();
    // The palette is only touched when the loading state changes, not on every call.
    if (loading != rowsDimmed_) {
        rowsDimmed_ = loading;
        // The rows of the last page stay, greyed, until the next one is in.
        QPalette palette = listPalette_;
        if (loading) {
            const QColor grey = palette.color(QPalette::Disabled, QPalette::Text);
            palette.setColor(QPalette::Active, QPalette::Text, grey);
            palette.setColor(QPalette::Inactive, QPalette::Text, grey);
        }
        for (ReportList* list : {results_, loadedList_}) {
            if (list != nullptr) list->setPalette(palette);
        }
    }
    // Without the list of every row, sources that cannot be used are named on the page.
    const QString pageNotice = session_.PageNotice();
    // With only the page list in use and no page notice, the notice lists the problems of the
    // sources, joined by "；".
    pageNotice_->Show(!pageNotice.isEmpty() || ListsAllRows()
                          ? pageNotice
                          : session_.SourceProblems().join(QStringLiteral("；")));
    if (loadedNotice_ == nullptr) return;
    int listed = 0;
    for (const SourceStatus& source : session_.Sources()) listed += source.rows;
    // The model is only asked again when the view is empty under a non-empty filter; otherwise the
    // answer is known without it.
    const auto hidesAll = [this] {
        if (loadedView_->rowCount() > 0 || filterBar_->Filter().Empty()) return false;
        // The rows of a page just shown may still be on their way to the
        // bar's model: asking for it brings them in first.
        (void)session_.LoadedModel();
        return loadedView_->rowCount() == 0;
    };
    // Example: sources listing 12 and 18 rows, with a filter that leaves none, give a notice of
    // all 30 hidden plus a button that clears the filter.
    if (!loading && listed > 0 && hidesAll()) {
        loadedNotice_->Show(QStringLiteral("筛选条件隐藏了全部 %1 条").arg(listed),
                            QStringLiteral("清除筛选"), [this] { ClearFilter(); });
    } else {
        // While loading, or with no rows listed, the page notice is shown, followed by any source
        // notice.
        QString notice = loading || listed == 0 ? session_.PageNotice() : QString();
        // Servers that failed or sent what was left out are named under the rows.
        if (const QString sources = session_.SourceNotice(); !sources.isEmpty()) {
            notice = notice.isEmpty() ? sources : notice + QStringLiteral("；") + sources;
        }
        loadedNotice_->Show(notice);
    }
}

void SearchWindow::ClearFilter() {
    // Called with three arguments, so the source is left to Restore's default parameter.
    filterBar_->Restore({}, {}, StateChoice::Any);
    if (FilterBarOpen()) filterBar_->Words()->setFocus(Qt::OtherFocusReason);
}

void SearchWindow::LoadMorePages() {
    // Nothing loads while the bar is closed; the bar's summary is refreshed only when the session
    // accepts the request.
    if (!FilterBarOpen()) return;
    if (session_.LoadMorePages()) ShowLoadedPages();
}

void SearchWindow::CycleSort(int column) {
    // settings_ works out the next column and direction from the clicked one, cycling up, down,
    // then the site's order.
    const auto [nextColumn, nextDescending] = settings_->CycleSort(column);
    ShowSort(nextColumn, nextDescending);
}

void SearchWindow::ShowSort(int column, bool descending) {
    // A saved column outside 0..kColumns-1 falls back to -1, so a stale setting shows the site's
    // order. That order is never descending.
    if (column < -1 || column >= ResultTableModel::kColumns) column = -1;
    if (column < 0) descending = false;
    for (auto [list, view] :
         {std::pair{results_, view_.data()}, {loadedList_, loadedView_.data()}}) {
        if (list == nullptr) continue;
        if (view != nullptr) view->SetSort(column, descending);
        QHeaderView* header = list->horizontalHeader();
        header->setSortIndicatorShown(column >= 0);
        header->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* event) {
    // Events are only inspected once the loaded list exists, and each one is always passed on to
    // FixedWindow, never consumed here.
    if (loadedList_ == nullptr) return FixedWindow::eventFilter(watched, event);
    // The wheel turned down at the end of the rows loaded asks for more, also
    // when they all fit and there is nothing to scroll.
    if (watched == loadedList_->viewport() && event->type() == QEvent::Wheel &&
        static_cast<QWheelEvent*>(event)->angleDelta().y() < 0) {
        const QScrollBar* bar = loadedList_->verticalScrollBar();
        if (bar->value() == bar->maximum()) LoadMorePages();
    }
    // So does a key that moves down onto the last row, once it has moved.
    if (watched == loadedList_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_PageDown || key == Qt::Key_End) {
            // Queued, so it runs after the list has handled the key and moved its current row.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const QModelIndex current = loadedList_->currentIndex();
                    if (current.isValid() && current.row() == loadedView_->rowCount() - 1) {
                        LoadMorePages();
                    }
                },
                Qt::QueuedConnection);
        }
    }
    return FixedWindow::eventFilter(watched, event);
}

void SearchWindow::BindSwitch(QAction* action, const SettingKey<bool>& key) {
    // QAction emits toggled only when its state really changes, so setChecked from Watch with the
    // value already shown does not write the setting again.
    action->setChecked(settings_->Value(key));
    connect(action, &QAction::toggled, settings_,
            [this, &key](bool on) { settings_->Set(key, on); });
    settings_->Watch(key, action, [action](bool on) { action->setChecked(on); });
}

void SearchWindow::BuildHistory() {
    // Typing drops down the earlier keywords that hold what is typed; choosing
    // one searches it at once.
    dropDown_ = new KeywordDropDown(keywordBox_, history_);
    new PrefilledText(keywordBox_);
    connect(dropDown_, &KeywordDropDown::chosen, this, &SearchWindow::Search);

    // A custom policy lets ShowKeywordMenu build the menu itself, instead of QLineEdit showing its
    // default one.
    keywordBox_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(keywordBox_, &QLineEdit::customContextMenuRequested, this,
            [this](QPoint at) { ShowKeywordMenu(keywordBox_->mapToGlobal(at)); });
}

void SearchWindow::ShowKeywordMenu(QPoint at) {
    // The box's own menu (undo, cut, copy, paste...) with the history's item after it.
    QMenu* menu = keywordBox_->createStandardContextMenu();
    menu->setObjectName(QStringLiteral("searchBoxMenu"));
    // A new menu is built for each right-click and deleted when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("清除搜索历史"));
    clear->setObjectName(QStringLiteral("clearHistory"));
    // Disabled while the history is empty.
    clear->setEnabled(history_->Model()->rowCount() > 0);
    // The drop-down keeps what the store still holds when the clear fails;
    // the note above the list says so.
    connect(clear, &QAction::triggered, history_,
            [this] { history_->Clear([this](const QString& why) { note_->Show(-1, why); }); });
    menu->popup(at);
}

void SearchWindow::BindSession() {
    session_.SetKeywordSource([this] { return Keyword(); });
    session_.SetAutoCheck(settings_->Value(Settings::AutoCheck));
    const auto serverWait = [this](int seconds) {
        // The wait is clamped to 1..300 seconds: 0 becomes 1 and 900 becomes 300.
        session_.SetServerWait(std::chrono::seconds(std::clamp(seconds, 1, 300)));
    };
    serverWait(settings_->Value(Settings::ServerWaitSeconds));
    // The session is the context object, so the watcher goes away with it.
    settings_->Watch(Settings::ServerWaitSeconds, &session_, serverWait);
    settings_->Watch(Settings::AutoCheck, &session_,
                     [this](bool on) { session_.SetAutoCheck(on); });
    connect(&session_, &ResultSession::loadingChanged, this, &SearchWindow::UpdateBusyCursor);
    connect(&session_, &ResultSession::pageShown, this, &SearchWindow::ShowPage);
    connect(&session_, &ResultSession::selectionAnswered, this, &SearchWindow::ApplySelection);
    connect(&session_, &ResultSession::memberSharesShown, this, &SearchWindow::ShowMemberShares);
    connect(&session_, &ResultSession::rowNote, this, &SearchWindow::ShowNoteAt);
    connect(&session_, &ResultSession::copyRequested, this, &SearchWindow::Copy);
    connect(&session_, &ResultSession::sourcesChanged, this, [this] {
        ShowListNotices();
        if (FilterBarOpen()) ShowLoadedPages();
    });
}

void SearchWindow::ShowSecondCaption() {
    setWindowTitle(ToQString(SecondCaption(setup_.account1, setup_.account2)));
}

Text SearchWindow::Keyword() const { return ToText(keywordBox_->text()); }

// The keyword must fit code page 936. Otherwise the characters that do not fit are named in a
// message and nothing is sent.
bool SearchWindow::KeywordCanBeSent() {
    const QString outside = CharactersOutsideCodePage936(keywordBox_->text());
    if (outside.isEmpty()) return true;
    setup_.notifier->ShowUnicode(KeywordRefusedMessage(outside).toStdU16String());
    return false;
}

// The keyword is recorded in the history before the session searches, and only after it passed
// both checks.
void SearchWindow::Search() {
    if (!SiteIsSet() || !KeywordCanBeSent()) return;
    history_->Record(keywordBox_->text());
    ShowSecondCaption();
    session_.Search(Keyword());
}

void SearchWindow::NextPage() {
    if (!SiteIsSet() || !KeywordCanBeSent()) return;
    // NextPage returns false when no search has been made yet; the caption then stays as it is.
    if (!session_.NextPage(Keyword())) {
        setup_.notifier->Show("请先搜索内容，谢谢！"_cp);
        return;
    }
    ShowSecondCaption();
}

void SearchWindow::Jump() {
    if (!SiteIsSet() || !KeywordCanBeSent()) return;
    // The page box's text goes to the session as it is; a false result gets the notifier's message
    // instead of a new caption.
    if (!session_.Jump(Keyword(), ToText(pageBox_->text()))) {
        setup_.notifier->Show("当前欲跳转的页面为空_请输入需要跳转的页面"_cp);
        return;
    }
    ShowSecondCaption();
}

void SearchWindow::ShowPage() {
    resultMenu_->hide();
    // The row the menu was opened for belongs to the old page, so the menu actions are cut off
    // from it.
    menuRow_ = -1;
    ShowCount();
    pageLabel_->setText(session_.PageLabel());
    ShowListNotices();
}

void SearchWindow::ShowCount() {
    // CountLabel is empty until a page has been shown.
    if (session_.CountLabel().isEmpty()) return;  // no page shown yet
    const int hidden = view_ != nullptr ? view_->HiddenRows() : 0;
    if (hidden == 0) {
        countLabel_->setText(session_.CountLabel());
        countLabel_->setToolTip(session_.CountTip());
        return;
    }
    // On a line of its own in the label, which has room for two; the
    // tooltip has it on one line, the failed URL still under it.
    const QString hiddenText = HiddenRowsText(hidden);
    countLabel_->setText(session_.CountLabel() + QLatin1Char('\n') + hiddenText);
    QString tip = session_.CountTip();
    // The insert position is the label's length, so the hidden-row text lands right after the
    // tip's first CountLabel().size() characters.
    tip.insert(session_.CountLabel().size(), hiddenText);
    countLabel_->setToolTip(tip);
}

void SearchWindow::Copy(int row, const QString& text) {
    CopyToClipboard(text);
    ShowNoteAt(row, CopiedNote());
}

void SearchWindow::OpenAtRow(const Text& link, int row) {
    const auto [list, listRow] = ListRowOf(row);
    if (list == nullptr) {
        // For a row in neither list, a failure to open is dropped.
        rowLinks_->Open(link, [](const QString&) {});
        return;
    }
    // Later(listRow) is taken now, so a failure that arrives later is shown at the row where the
    // link was opened.
    rowLinks_->Open(link, [note = NoteOf(list)->Later(listRow)](const QString& why) {
        note(OpenFailedNote(why));
    });
}

// Ids are session row ids. The loaded list is addressed by the id itself, while the page list maps
// it through ShownRowOf, which is negative when the row is not on the page. Unknown ids give
// {nullptr, -1}.
std::pair<ReportList*, int> SearchWindow::ListRowOf(int id) const {
    if (session_.Row(id) == nullptr) return {nullptr, -1};
    if (ListsAllRows()) return {loadedList_, id};
    const int row = session_.ShownRowOf(id);
    return row >= 0 ? std::pair{results_, row} : std::pair<ReportList*, int>{nullptr, -1};
}

RowNote* SearchWindow::NoteOf(const ReportList* list) const {
    // Any list other than loadedList_ gets the page list's note.
    return list == loadedList_ ? loadedNote_ : note_;
}

void SearchWindow::ShowNoteAt(int id, const QString& text) {
    if (const auto [list, row] = ListRowOf(id); list != nullptr) NoteOf(list)->Show(row, text);
}

// Only asks the session; its answer comes back through selectionAnswered to ApplySelection.
void SearchWindow::OpenSelectedResult(int row) { session_.Select(row); }

void SearchWindow::ApplySelection(int row, const Text& link, const QString& note) {
    ShowSecondCaption();
    // The link and the note are each optional; the empty ones are skipped.
    if (!link.empty()) OpenAtRow(link, row);
    if (!note.isEmpty()) ShowNoteAt(row, note);
}

void SearchWindow::ShowMemberShares() {
    ShowSecondCaption();
    // Built and wired on first use, then reused; later calls only refresh it, dock it and bring it
    // forward.
    if (!memberWindow_) {
        memberWindow_ = new MemberWindow(rowLinks_, session_.Members());
        memberWindow_->FollowMinimising(this);
        connect(memberWindow_.data(), &MemberWindow::moved, this, &SearchWindow::DockMemberWindow);
        connect(memberWindow_.data(), &MemberWindow::sharesInView, &session_,
                &ResultSession::CheckMemberShares);
        connect(memberWindow_.data(), &MemberWindow::recheckRequested, &session_,
                &ResultSession::RecheckMemberShare);
    }
    memberWindow_->ShowPageFailure(session_.MemberPageFailure());
    DockMemberWindow();
    memberWindow_->show();
    memberWindow_->raise();
}

void SearchWindow::ShowResultMenu(int row, QPoint at) {
    menuRow_ = row;
    const ResultEntry* entry = session_.Row(row);
    // Only rows with an extraction code can copy link and code together.
    copyLinkAndCode_->setEnabled(entry != nullptr && !entry->code.empty());
    // Rows of a source without detail pages have none to copy or open.
    const bool detailPages = session_.AbilitiesOf(row).detailPages;
    for (const char* name : {"copyDetailPageUrl", "openDetailPage"}) {
        resultMenu_->findChild<QAction*>(QString::fromLatin1(name))->setEnabled(detailPages);
    }
    resultMenu_->popup(at);
}

void SearchWindow::OpenDetailPage(int row) {
    const Text url = session_.DetailPageUrl(row);
    // Only web links are opened; anything else gets a note at the row.
    if (IsWebLink(url)) {
        OpenAtRow(url, row);
    } else {
        ShowNoteAt(row, NotAWebLinkNote());
    }
}

void SearchWindow::DockMemberWindow() {
    if (!memberWindow_) return;
    // Frames, title bar included, on the screen SearchWindow is on.
    const QPoint docked = MemberDockPlace(frameGeometry(), memberWindow_->frameGeometry().size(),
                                          screen()->availableGeometry(), width() - kSize.width(),
                                          geometry().top() - frameGeometry().top());
    // The window is only moved when its place differs, which avoids a move for each event that
    // brings no change.
    if (memberWindow_->pos() != docked) memberWindow_->move(docked);
}

void SearchWindow::EscapePressed() {
    // Escape first closes an open filter bar and only otherwise reaches FixedWindow.
    if (FilterBarOpen()) return ShowFilterBar(false);
    FixedWindow::EscapePressed();
}

void SearchWindow::moveEvent(QMoveEvent* event) {
    FixedWindow::moveEvent(event);
    DockMemberWindow();
    // The check skips moves made during construction, before the timer exists.
    if (frameSave_ != nullptr) frameSave_->start();
}

void SearchWindow::resizeEvent(QResizeEvent* event) {
    FixedWindow::resizeEvent(event);
    // group_ is checked because resize events can come before BuildControls has created the
    // controls.
    if (group_ != nullptr) LayOut();
    DockMemberWindow();
    if (frameSave_ != nullptr) frameSave_->start();
}

void SearchWindow::showEvent(QShowEvent* event) {
    FixedWindow::showEvent(event);
    // Only the first show goes on; later shows, such as after a restore from minimised, stop here.
    if (shownBefore_) return;
    shownBefore_ = true;
    // After the window is on the screen, so the dialog has it to sit on.
    if (!session_.HasSite()) {
        // Queued, so the dialog opens once the window is on screen and has a parent to sit on.
        QMetaObject::invokeMethod(this, &SearchWindow::OpenSettings, Qt::QueuedConnection);
    }
}

SettingsDialog* SearchWindow::SettingsWindow() const { return settingsDialog_.data(); }

void SearchWindow::OpenSettings() {
    // Only one dialog at a time; a second request raises the open one.
    if (settingsDialog_) {
        settingsDialog_->raise();
        settingsDialog_->activateWindow();
        return;
    }
    const ProxyChoice& proxy = session_.Proxy();
    // settingsShown_ keeps what the dialog starts with, so ApplySettings can tell what the user
    // changed. A proxy taken from the environment shows an empty fixed-proxy field.
    settingsShown_ = settings_->Shown(session_.SiteRoot(),
                                      proxy.fromEnvironment ? QString() : ToQString(proxy.fixed));
    settingsDialog_ = new SettingsDialog(settingsShown_, setup_.proxyEnvironment, this,
                                         {ServerHealthTester(session_.Proxy()), setup_.secrets},
                                         {describedSites_, DescribedSiteTester(session_.Proxy())});
    // The dialog deletes itself on close, and the guarded pointer then reads null, so the next
    // call builds a new one.
    settingsDialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(settingsDialog_.data(), &SettingsDialog::saved, this, &SearchWindow::ApplySettings);
    settingsDialog_->open();
}

void SearchWindow::ApplySettings(const SettingsValues& values) {
    settings_->KeepSaved(values, settingsShown_);
    // The page shown stays as it is; the next loads go where the user said.
    session_.SetSiteRoot(values.siteRoot);
    session_.SetProxy(ProxyChoiceOf(values.proxy, setup_.proxyEnvironment));
    std::map<QString, QString> passwords = values.passwords;
    // std::map::insert skips keys already present, so a password from the dialog wins over a named
    // one with the same key.
    passwords.insert(namedPasswords_.begin(), namedPasswords_.end());
    sitesOff_ = values.sitesOff;
    UseServers(values.servers, passwords);
}

bool SearchWindow::SiteIsSet() {
    // Servers alone are enough to search; with neither a site nor servers, the user gets the
    // session's notice and the settings dialog.
    if (session_.HasSite() || session_.HasServers()) return true;
    session_.ShowNoSite();
    OpenSettings();
    return false;
}

void SearchWindow::closeEvent(QCloseEvent* event) {
    // The frame and any pending filter are written at once, because no timer runs after close.
    SaveFrame();
    if (filterSave_ != nullptr && filterSave_->isActive()) SaveFilter();
    session_.CancelAll();
    if (memberWindow_) memberWindow_->close();
    FixedWindow::closeEvent(event);
    // closed is emitted after the base class has handled the event.
    emit closed();
}

void SearchWindow::UpdateBusyCursor() {
    if (session_.Loading()) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
    // Loading also changes the list palette and notices, so they are refreshed here.
    ShowListNotices();
}

void SearchWindow::ClockTick() { clockLabel_->setText(ToQString(ClockText(CurrentDateTime()))); }

void SearchWindow::AddAuthorContact() { OpenContactLink(AddContactLink(setup_.account1)); }

void SearchWindow::JoinAuthorGroup() { OpenContactLink(setup_.groupLink); }

// A failure can be reported while Open runs, or later. While the notifier's box is up it is held
// in failure; once Show returns, a held failure is shown, and later ones are shown at once.
void SearchWindow::OpenContactLink(const Text& link) {
    // A failure shows over the list's first row, but not while the notice's
    // box covers the window: a note that went by unseen would say nothing.
    struct Failure {
        bool noticeOpen = true;
        QString why;
    };
    // Shared, so the callback can still reach it after this function has returned.
    auto failure = std::make_shared<Failure>();
    // Not tied to a page of rows: a new page does not drop it.
    const auto note = [note = QPointer<RowNote>(note_)](const QString& why) {
        if (note) note->Show(-1, OpenFailedNote(why));
    };
    setup_.opener->Open(link, [failure, note](const QString& why) {
        if (failure->noticeOpen) {
            failure->why = why;
        } else {
            note(why);
        }
    });
    setup_.notifier->Show(ContactNotice());
    // Set only after Show returns, so failures reported before then wait for the box to close.
    failure->noticeOpen = false;
    if (!failure->why.isEmpty()) note(failure->why);
}

}  // namespace trevolin
