#pragma once

#include <vector>

#include "app/FixedWindow.h"
#include "app/ReportList.h"

namespace trevolin {

// Lists every share of one member: name and link. It has no title bar, keeps
// its own task-bar entry, and SearchWindow keeps it docked at its side.
class MemberWindow : public FixedWindow {
    Q_OBJECT

public:
    static constexpr QSize kSize{342, 369};

    MemberWindow();

    // Each row: the share's name and its link.
    void ShowShares(ReportRows shares);
    [[nodiscard]] ReportList* List() const { return list_; }

signals:
    void moved();

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    ReportList* list_;
};

}  // namespace trevolin
