/*
 * Keeps a bounded, mutex-guarded queue of request targets, dropping the oldest when full; Targets
 * copies it out for a reader.
 */
#include "site/RequestLog.h"

namespace trevolin::site {

void RequestLog::Add(std::string target) {
    std::lock_guard lock(mutex_);
    // A zero capacity keeps nothing.
    if (capacity_ == 0) return;
    if (targets_.size() == capacity_) targets_.pop_front();
    targets_.push_back(std::move(target));
}

std::vector<std::string> RequestLog::Targets() const {
    std::lock_guard lock(mutex_);
    return {targets_.begin(), targets_.end()};
}

void RequestLog::Clear() {
    std::lock_guard lock(mutex_);
    targets_.clear();
}

}  // namespace trevolin::site
