#pragma once

#include <atomic>
#include <functional>
#include <mutex>

namespace trevolin {

// Lets another thread stop a transfer at once. The transfer registers a wake-up
// while it waits on the network; Cancel() sets the flag and runs it.
class CancelToken {
public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    void Cancel() {
        cancelled_.store(true);
        std::lock_guard lock(mutex_);
        if (wake_) wake_();
    }
    [[nodiscard]] bool IsCancelled() const { return cancelled_.load(); }

    // While set, `wake` is run (under the token's lock) by Cancel().
    void SetWake(std::function<void()> wake) {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }
    void ClearWake() { SetWake(nullptr); }

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::function<void()> wake_;
};

}  // namespace trevolin
