#include "web/ConnectionPool.h"

#include <algorithm>

namespace trevolin {

MultiHandle ConnectionPool::Take(const std::string& site) {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto found = std::find_if(idle_.rbegin(), idle_.rend(),
                                      [&site](const Idle& idle) { return idle.site == site; });
            const auto chosen = found != idle_.rend() ? std::prev(found.base()) : std::prev(idle_.end());
            MultiHandle multi = std::move(chosen->multi);
            idle_.erase(chosen);
            return multi;
        }
    }
    return MultiHandle(curl_multi_init());
}

void ConnectionPool::Give(MultiHandle multi, const std::string& site) {
    if (!multi) return;
    MultiHandle closed;  // closed outside the lock
    std::lock_guard lock(mutex_);
    if (idle_.size() >= maxIdle_) {
        if (maxIdle_ == 0) return;
        closed = std::move(idle_.front().multi);
        idle_.erase(idle_.begin());
    }
    idle_.push_back(Idle{site, std::move(multi)});
}

ConnectionPool& ConnectionPool::Process() {
    // As many as loads run at once in the client, and a few more.
    static auto* pool = new ConnectionPool(8);
    return *pool;
}

}  // namespace trevolin
