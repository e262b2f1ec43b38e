#include "session/LocalWait.h"

#include <QEventLoop>
#include <utility>

namespace trevolin {

void LocalWait::Until(const std::function<bool()>& done) {
    // Answers arrive through the event queue only, never during the call
    // that starts a piece of work, so none can be missed before the loop turns.
    QEventLoop loop;
    QEventLoop* const outer = std::exchange(loop_, &loop);
    // Turned again after each wake, or should anything else end it early.
    while (!done()) loop.exec();
    loop_ = outer;
}

void LocalWait::Wake() {
    if (loop_ != nullptr) loop_->quit();
}

}  // namespace trevolin
