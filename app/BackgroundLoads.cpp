#include "app/BackgroundLoads.h"

#include <QThreadPool>

#include <vector>

namespace trevolin {
namespace {

// Pools whose loads outlived their owner's grace period. They stay reachable
// until the process ends, so their threads may finish whenever they do.
std::vector<std::unique_ptr<QThreadPool>>& AbandonedPools() {
    static auto* pools = new std::vector<std::unique_ptr<QThreadPool>>();
    return *pools;
}

}  // namespace

BackgroundLoads::BackgroundLoads(QObject* parent)
    : QObject(parent), receiver_(std::make_shared<Receiver>()), pool_(std::make_unique<QThreadPool>()) {
    receiver_->target = this;
    pool_->setMaxThreadCount(kMaxThreads);
}

BackgroundLoads::~BackgroundLoads() {
    {
        std::lock_guard lock(receiver_->mutex);
        receiver_->target = nullptr;
        receiver_->ready.clear();
    }
    CancelAll();
    if (!pool_->waitForDone(kExitGraceMs)) AbandonedPools().push_back(std::move(pool_));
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

void BackgroundLoads::Run(std::shared_ptr<CancelToken> token, std::function<void()> job,
                          std::function<void()> done) {
    // The task is written here and read on a pool thread after Qt's own
    // hand-over, which thread checkers cannot see; both sides also pass this
    // mutex, which they can.
    static std::mutex taskHandOver;
    std::lock_guard handingOver(taskHandOver);
    pool_->start([token = std::move(token), job = std::move(job), done = std::move(done),
                  receiver = receiver_]() mutable {
        { std::lock_guard takenOver(taskHandOver); }
        // A load superseded while it waited for a thread has nothing to do.
        if (token->IsCancelled()) return;
        job();
        std::lock_guard lock(receiver->mutex);
        if (!receiver->target) return;
        receiver->ready.push_back(std::move(done));
        // A call by name carries nothing of the worker's across Qt's queue.
        QMetaObject::invokeMethod(receiver->target, "RunReady", Qt::QueuedConnection);
    });
}

void BackgroundLoads::RunReady() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(receiver_->mutex);
        ready.swap(receiver_->ready);
    }
    for (auto& done : ready) done();
}

}  // namespace trevolin
