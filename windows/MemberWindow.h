#pragma once

#include "windows/FixedWindow.h"
#include "windows/ReportList.h"

class QMenu;

namespace trevolin {

class LinkOpener;
class ListNotice;
class MemberModel;
class RowNote;

// Lists every share of one member: name and link, and what is known of it.
// It has no title bar, keeps its own task-bar entry, and SearchWindow keeps it
// docked at its side. A double-click or Enter on a share opens its link as it
// opens (with its code where the cloud takes it); a context menu opens or
// copies that link, copies it with its code, or asks for the share to be
// checked again. Only web links reach the desktop. Its tooltips show while
// another window is active, as they do in the result list.
class MemberWindow : public FixedWindow {
    Q_OBJECT

  public:
    static constexpr QSize kSize{342, 369};

    // `opener` and `shares` outlive the window; the list shows `shares`.
    MemberWindow(LinkOpener* opener, MemberModel* shares);

    [[nodiscard]] ReportList* List() const { return list_; }
    // Goes out of sight while `window` (the one it docks to, which outlives
    // it) is minimised, and comes back with it; a list shown meanwhile waits
    // for it too.
    void FollowMinimising(QWidget* window);
    void setVisible(bool visible) override;
    // Why the member page's shares are not all listed, said in the list
    // until the next text; empty says nothing.
    void ShowPageFailure(const QString& text);

  signals:
    void moved();
    // The shares from `first` to `last` are in view now (after a new list, a
    // scroll or a resize), so only they need checking.
    void sharesInView(int first, int last);
    // 重新检查 on the share at the list's row.
    void recheckRequested(int row);

  protected:
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A new list: nothing of the old one is acted on.
    void OnSharesReplaced();
    void ReportSharesInView();
    // The link of the share at the list's row as it opens.
    [[nodiscard]] Text LinkOf(int row) const;
    void OpenShare(int row);
    void ShowMenu(int row, QPoint at);
    void Copy(int row, const QString& text);

    LinkOpener* opener_;
    MemberModel* shares_;
    ReportList* list_;
    RowNote* note_;
    ListNotice* failure_;
    QMenu* menu_;
    QAction* copyLinkAndCode_;
    int menuRow_ = -1;
    QWidget* followed_ = nullptr;  // the window whose minimising it follows
    bool hiddenWithFollowed_ = false;
};

}  // namespace trevolin
