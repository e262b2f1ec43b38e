#include "windows/MemberWindow.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

#include "member/MemberPages.h"
#include "session/MemberModel.h"
#include "session/QtText.h"
#include "session/ResultSession.h"
#include "windows/DesktopSeams.h"
#include "windows/ListNotice.h"
#include "windows/RowNote.h"
#include "windows/StateIconProxy.h"

namespace trevolin {

MemberWindow::MemberWindow(LinkOpener* opener, MemberModel* shares)
    : FixedWindow(kSize, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      opener_(opener),
      shares_(shares) {
    setObjectName(QStringLiteral("MemberWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Refilling on each activation must not pull the keyboard away from the
    // result list.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Shown so, it is seldom the active window; its tooltips show all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    auto* group = new QGroupBox(QStringLiteral("会员网盘资源"), this);
    group->setObjectName(QStringLiteral("分组框1"));
    group->setGeometry(1, 0, 334, 364);

    list_ = new ReportList(shares_, {160, 160}, group, ReportList::OpenOn::DoubleClick);
    list_->setObjectName(QStringLiteral("超级列表框1"));
    list_->setGeometry(5, 15, 323, 345);
    // Draws each share's state; the member list hides none.
    list_->SetProxy(new StateIconProxy());
    note_ = new RowNote(list_);
    failure_ = new ListNotice(list_);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("shareMenu"));
    QAction* open = menu_->addAction(QStringLiteral("打开分享链接"));
    open->setObjectName(QStringLiteral("openShareLink"));
    QAction* copy = menu_->addAction(QStringLiteral("复制分享链接"));
    copy->setObjectName(QStringLiteral("copyShareLink"));
    copyLinkAndCode_ = menu_->addAction(QStringLiteral("复制链接和提取码"));
    copyLinkAndCode_->setObjectName(QStringLiteral("copyLinkAndCode"));
    QAction* recheck = menu_->addAction(QStringLiteral("重新检查"));
    recheck->setObjectName(QStringLiteral("recheck"));
    connect(open, &QAction::triggered, this, [this] { list_->Open(menuRow_); });
    connect(copy, &QAction::triggered, this, [this] {
        if (menuRow_ >= 0 && menuRow_ < list_->RowCount()) {
            Copy(menuRow_, ToQString(LinkOf(menuRow_)));
        }
    });
    connect(copyLinkAndCode_, &QAction::triggered, this, [this] {
        const MemberEntry* share = shares_->Share(menuRow_);
        if (share != nullptr && !share->code.empty()) {
            Copy(menuRow_, LinkAndCodeText(share->openLink, share->code));
        }
    });
    connect(recheck, &QAction::triggered, this, [this] {
        if (menuRow_ >= 0 && menuRow_ < list_->RowCount()) emit recheckRequested(menuRow_);
    });
    connect(list_, &ReportList::rowActivated, this, &MemberWindow::OpenShare);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MemberWindow::ReportSharesInView);
    connect(list_, &ReportList::rowMenuRequested, this, &MemberWindow::ShowMenu);
    connect(list_, &ReportList::rowsReplaced, this, &MemberWindow::OnSharesReplaced);
    OnSharesReplaced();
}

void MemberWindow::OnSharesReplaced() {
    menu_->hide();
    menuRow_ = -1;
    // Once the list is laid out, its rows in view are known.
    QTimer::singleShot(0, this, &MemberWindow::ReportSharesInView);
}

Text MemberWindow::LinkOf(int row) const {
    return shares_->data(shares_->index(row, 0), MemberModel::kOpenLinkRole)
        .toByteArray()
        .toStdString();
}

void MemberWindow::ReportSharesInView() {
    const auto [first, last] = list_->RowsInView();
    if (first <= last) emit sharesInView(first, last);
}

void MemberWindow::OpenShare(int row) {
    const Text link = LinkOf(row);
    if (IsWebLink(link)) {
        opener_->Open(
            link, [note = note_->Later(row)](const QString& why) { note(OpenFailedNote(why)); });
    } else {
        note_->Show(row, NotAWebLinkNote());
    }
}

void MemberWindow::ShowMenu(int row, QPoint at) {
    menuRow_ = row;
    const MemberEntry* share = shares_->Share(row);
    copyLinkAndCode_->setEnabled(share != nullptr && !share->code.empty());
    menu_->popup(at);
}

void MemberWindow::Copy(int row, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    note_->Show(row, CopiedNote());
}

void MemberWindow::ShowPageFailure(const QString& text) { failure_->Show(text); }

void MemberWindow::FollowMinimising(QWidget* window) {
    if (followed_ != nullptr) followed_->removeEventFilter(this);
    followed_ = window;
    followed_->installEventFilter(this);
}

void MemberWindow::setVisible(bool visible) {
    // Shown while the window it docks to is minimised, it would stand alone
    // on the desktop: it waits to come back with that window.
    if (visible && followed_ != nullptr && followed_->isMinimized()) {
        hiddenWithFollowed_ = true;
        return;
    }
    if (!visible) hiddenWithFollowed_ = false;
    FixedWindow::setVisible(visible);
}

bool MemberWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == followed_ && event->type() == QEvent::WindowStateChange) {
        if (followed_->isMinimized()) {
            if (isVisible()) {
                hide();
                hiddenWithFollowed_ = true;
            }
        } else if (hiddenWithFollowed_) {
            hiddenWithFollowed_ = false;
            show();
        }
    }
    return FixedWindow::eventFilter(watched, event);
}

void MemberWindow::moveEvent(QMoveEvent* event) {
    FixedWindow::moveEvent(event);
    emit moved();
}

}  // namespace trevolin
