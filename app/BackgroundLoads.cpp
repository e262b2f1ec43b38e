#include "app/BackgroundLoads.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cstdint>
#include <thread>

namespace trevolin {

BackgroundLoads::BackgroundLoads(QObject* parent) : QObject(parent) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wake_ = new QSocketNotifier(static_cast<qintptr>(wakeFd_), QSocketNotifier::Read, this);
    connect(wake_, &QSocketNotifier::activated, this, &BackgroundLoads::RunPosted);
}

BackgroundLoads::~BackgroundLoads() {
    CancelAll();
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
    lock.unlock();
    delete wake_;
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::shared_ptr<CancelToken> BackgroundLoads::Begin(Kind kind) {
    Supersede(kind);
    Slot& slot = slots_[Index(kind)];
    slot.token = std::make_shared<CancelToken>();
    return slot.token;
}

void BackgroundLoads::Supersede(Kind kind) {
    Slot& slot = slots_[Index(kind)];
    if (slot.token) slot.token->Cancel();
    slot.token.reset();
    ++slot.generation;
}

void BackgroundLoads::CancelAll() {
    for (std::size_t i = 0; i < slots_.size(); ++i) Supersede(static_cast<Kind>(i));
}

bool BackgroundLoads::Finish(Kind kind, unsigned long long generation) {
    Slot& slot = slots_[Index(kind)];
    if (slot.generation != generation) return false;
    slot.token.reset();
    return true;
}

void BackgroundLoads::Launch(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    std::thread([this, job = std::move(job)] {
        job();
        std::lock_guard lock(mutex_);
        --running_;
        idle_.notify_all();
    }).detach();
}

void BackgroundLoads::Post(std::function<void()> done) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(done));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof(one));
}

void BackgroundLoads::RunPosted() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof(count));
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(ready_);
    }
    for (auto& done : ready) done();
}

}  // namespace trevolin
