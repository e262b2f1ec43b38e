#pragma once

// Runs page loads off the window thread and applies their results on it.
// Per kind of load the newest one wins: starting a load cancels the one in
// flight and drops its result, so no list is ever written by two loads.
//
// Workers hand their results over through a queue under a mutex and wake the
// window thread through an eventfd, so nothing a worker made passes through
// Qt's event queue and the hand-over is visible to thread checkers.

#include <QObject>

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "web/CancelToken.h"

class QSocketNotifier;

namespace trevolin {

class BackgroundLoads : public QObject {
public:
    enum class Kind { ResultList, Activation, MemberPage };

    explicit BackgroundLoads(QObject* parent = nullptr);
    // Cancels every transfer and waits for the workers, which then end at once.
    ~BackgroundLoads() override;
    BackgroundLoads(const BackgroundLoads&) = delete;
    BackgroundLoads& operator=(const BackgroundLoads&) = delete;

    // `work` runs on a worker thread and must watch its token; `apply` runs
    // on this object's thread, unless a newer load of the kind came first.
    template <class Result>
    void Start(Kind kind, std::function<Result(CancelToken&)> work,
               std::function<void(Result&)> apply) {
        std::shared_ptr<CancelToken> token = Begin(kind);
        const unsigned long long generation = slots_[Index(kind)].generation;
        Launch([this, kind, generation, token, work = std::move(work),
                apply = std::move(apply)]() mutable {
            auto result = std::make_shared<Result>(work(*token));
            Post([this, kind, generation, result, apply = std::move(apply)] {
                if (Finish(kind, generation)) apply(*result);
            });
        });
    }

    // Drops the load of this kind in flight, if any, and cancels its transfer.
    void Supersede(Kind kind);
    void CancelAll();
    [[nodiscard]] bool Pending(Kind kind) const { return slots_[Index(kind)].token != nullptr; }

private:
    struct Slot {
        unsigned long long generation = 0;
        std::shared_ptr<CancelToken> token;  // set while a load is in flight
    };

    static std::size_t Index(Kind kind) { return static_cast<std::size_t>(kind); }
    std::shared_ptr<CancelToken> Begin(Kind kind);
    // True when the load is still the newest of its kind; it is then done.
    bool Finish(Kind kind, unsigned long long generation);
    void Launch(std::function<void()> job);
    // From a worker: queue `done` for the window thread and wake it.
    void Post(std::function<void()> done);
    void RunPosted();

    std::array<Slot, 3> slots_;  // window thread only

    std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;                          // workers not yet ended
    std::vector<std::function<void()>> ready_;  // results waiting for the window thread
    int wakeFd_ = -1;
    QSocketNotifier* wake_ = nullptr;
};

}  // namespace trevolin
