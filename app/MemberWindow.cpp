#include "app/MemberWindow.h"

#include <QGroupBox>


namespace trevolin {

MemberWindow::MemberWindow()
    : FixedWindow(kSize, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("MemberWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Refilling on each activation must not pull the keyboard away from the
    // result list.
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto* group = new QGroupBox(QStringLiteral("会员网盘资源"), this);
    group->setObjectName(QStringLiteral("分组框1"));
    group->setGeometry(1, 0, 334, 364);

    list_ = new ReportList({QStringLiteral("资源名称"), QStringLiteral("资源地址")}, {160, 160}, group);
    list_->setObjectName(QStringLiteral("超级列表框1"));
    list_->setGeometry(5, 15, 323, 345);
}

void MemberWindow::ShowShares(ReportRows shares) { list_->SetRows(std::move(shares)); }

void MemberWindow::moveEvent(QMoveEvent* event) {
    FixedWindow::moveEvent(event);
    emit moved();
}

}  // namespace trevolin
