#include "session/LoadScheduler.h"

#include <QTimer>
#include <chrono>

namespace trevolin {

LoadScheduler::LoadScheduler(QObject* parent)
    : QObject(parent),
      receiver_(std::make_shared<Receiver>()),
      running_(std::make_shared<Running>()) {
    receiver_->target = this;
}

LoadScheduler::~LoadScheduler() {
    {
        std::lock_guard lock(receiver_->mutex);
        receiver_->target = nullptr;
        receiver_->ready.clear();
    }
    CancelAll();
    std::unique_lock lock(running_->mutex);
    running_->ended.wait_for(lock, std::chrono::milliseconds(kExitGraceMs),
                             [this] { return running_->count == 0; });
}

std::pair<std::shared_ptr<CancelToken>, unsigned long long> LoadScheduler::Begin(
    const LoadKey& key, const std::string& group) {
    Cancel(key);
    Slot& slot = slots_[key];
    slot.serial = ++serials_;
    slot.token = std::make_shared<CancelToken>();
    slot.group = group;
    return {slot.token, slot.serial};
}

void LoadScheduler::Cancel(const LoadKey& key) {
    if (auto it = slots_.find(key); it != slots_.end()) {
        it->second.token->Cancel();
        slots_.erase(it);
    }
}

void LoadScheduler::CancelGroup(const std::string& group) {
    std::erase_if(slots_, [&group](auto& entry) {
        if (entry.second.group != group) return false;
        entry.second.token->Cancel();
        return true;
    });
}

void LoadScheduler::CancelAll() {
    for (auto& [key, slot] : slots_) slot.token->Cancel();
    slots_.clear();
}

bool LoadScheduler::PendingOfKind(const std::string& kind) const {
    const auto it = slots_.lower_bound(LoadKey{kind, {}});
    return it != slots_.end() && it->first.kind == kind;
}

bool LoadScheduler::Finish(const LoadKey& key, unsigned long long serial) {
    const auto it = slots_.find(key);
    if (it == slots_.end() || it->second.serial != serial) return false;
    slots_.erase(it);
    return true;
}

void LoadScheduler::Submit(const LoadOptions& options, std::shared_ptr<CancelToken> token,
                           std::function<void()> job, std::function<void()> done) {
    if (options.delay > std::chrono::milliseconds(0)) {
        LoadOptions now = options;
        now.delay = std::chrono::milliseconds(0);
        QTimer::singleShot(options.delay, this, [this, now, token, job, done] {
            // Superseded or cancelled while it waited: its slot is gone already.
            if (!token->IsCancelled()) Submit(now, token, job, done);
        });
        return;
    }
    LoadDispatcher::Instance().Submit(LoadDispatcher::Job{
        options.host, options.hostLimit, options.priority, token,
        [job = std::move(job), done = std::move(done), receiver = receiver_,
         running = running_]() mutable {
            {
                std::lock_guard lock(running->mutex);
                ++running->count;
            }
            job();
            {
                std::lock_guard lock(receiver->mutex);
                if (receiver->target != nullptr) {
                    receiver->ready.push_back(std::move(done));
                    // A call by name carries nothing of the worker's across Qt's queue.
                    QMetaObject::invokeMethod(receiver->target, "RunReady", Qt::QueuedConnection);
                }
            }
            std::lock_guard lock(running->mutex);
            --running->count;
            running->ended.notify_all();
        }});
}

void LoadScheduler::RunReady() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(receiver_->mutex);
        ready.swap(receiver_->ready);
    }
    for (auto& done : ready) done();
}

}  // namespace trevolin
