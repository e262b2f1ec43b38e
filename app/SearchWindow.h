#pragma once

#include <QPointer>

#include <functional>
#include <unordered_map>

#include "app/BackgroundLoads.h"
#include "app/FixedWindow.h"
#include "app/ReportList.h"
#include "member/MemberPages.h"
#include "search/Paging.h"
#include "search/ResultPage.h"
#include "text/Text.h"
#include "web/ProxyChoice.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace trevolin {

class LinkOpener;
class ElidingLabel;
class MemberWindow;
class Notifier;
class RowNote;

struct SearchWindowSetup {
    Text siteRoot;  // "http://host/", the root of every URL the window fetches
    Text account1;
    Text account2;
    Text groupLink;
    LinkOpener* opener = nullptr;  // outlives the window
    Notifier* notifier = nullptr;  // outlives the window
    ProxyChoice proxy{};  // direct unless the command line or environment names one
};

// The window the user works in: keyword, search, result list, paging, clock
// and the two contact links. Every page load runs off the window thread.
class SearchWindow : public FixedWindow {
    Q_OBJECT

public:
    // The client area; a title bar of about 25 pixels makes the 706 x 371
    // outer size of the layout.
    static constexpr QSize kSize{706, 346};

    explicit SearchWindow(SearchWindowSetup setup);
    ~SearchWindow() override;

    [[nodiscard]] MemberWindow* Members() const;
    [[nodiscard]] ReportList* Results() const { return results_; }

    void Search();
    void NextPage();
    void Jump();
    void ClockTick();
    void AddAuthorContact();
    void JoinAuthorGroup();

signals:
    // SearchWindow has closed; MemberWindow went with it and the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void BuildControls();
    // A result page as the worker leaves it for the window.
    struct LoadedPage {
        bool ok = false;
        Text errorText;
        Text countText;
        ReportRows rows;  // column 0 is filled in when the rows are shown
        Text url;
    };

    // What to do with a detail page's link; `samePage` is false when the list
    // has been refilled since the load started, and `row` is then gone.
    using LinkUse = std::function<void(int row, bool samePage, const DetailPage& page)>;

    void StartResultLoad(const PageRequest& request);
    void ApplyResultPage(LoadedPage& page, int pageNumber);
    void OpenSelectedResult(int row);
    void StartDetailLoad(BackgroundLoads::Kind kind, int row, LinkUse use);
    void ApplyShareLink(int row, bool samePage, const DetailPage& page);
    void ShowMemberShares(ReportRows& shares);
    void ShowResultMenu(int row, QPoint at);
    void CopyShareLink(int row);
    void OpenDetailPage(int row);
    [[nodiscard]] Text DetailPageUrl(int row) const;
    void DockMemberWindow();
    void ShowSecondCaption();
    // False, after saying which characters, when the keyword box holds any
    // that code page 936 cannot hold.
    [[nodiscard]] bool KeywordCanBeSent();
    void UpdateBusyCursor();

    SearchWindowSetup setup_;
    Paging paging_;
    BackgroundLoads loads_;
    QPointer<MemberWindow> memberWindow_;

    QLineEdit* keywordBox_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    ReportList* results_ = nullptr;
    QLabel* clockLabel_ = nullptr;
    ElidingLabel* countLabel_ = nullptr;
    QLineEdit* pageBox_ = nullptr;
    QPushButton* jumpButton_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QTimer* clock_ = nullptr;
    QMenu* resultMenu_ = nullptr;
    RowNote* note_ = nullptr;

    unsigned long long pageSerial_ = 0;        // counts the pages shown
    std::unordered_map<int, Text> shareLinks_;  // resolved links of the page shown, by row
    int menuRow_ = -1;                          // the row the context menu is for
};

}  // namespace trevolin
