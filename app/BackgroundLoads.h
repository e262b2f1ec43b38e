#pragma once

// Runs page loads on a small thread pool of their own and applies their
// results on the window thread. Per kind of load the newest one wins: starting
// a load cancels the one in flight and drops its result, so no list is ever
// written by two loads.
//
// Results travel back as a queued call to this object, so a result for an
// owner that is gone is dropped by Qt itself. The results themselves wait in
// a queue under a std::mutex, and the job reaches its worker past one too, so
// thread checkers see every hand-over although Qt's own locks are invisible
// to them.

#include <QObject>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "web/CancelToken.h"

class QThreadPool;

namespace trevolin {

class BackgroundLoads : public QObject {
    Q_OBJECT

public:
    enum class Kind { ResultList, Activation, MemberPage, CopyLink, kCount };
    static constexpr int kMaxThreads = 4;
    // How long closing waits for loads to end after cancelling them.
    static constexpr int kExitGraceMs = 500;

    explicit BackgroundLoads(QObject* parent = nullptr);
    // Cancels every load and waits briefly for the workers; a load that does
    // not end in time is left to its thread and never applied.
    ~BackgroundLoads() override;
    BackgroundLoads(const BackgroundLoads&) = delete;
    BackgroundLoads& operator=(const BackgroundLoads&) = delete;

    // `work` runs on a worker thread and must watch its token; `apply` runs on
    // this object's thread, unless a newer load of the kind came first. A
    // `work` that throws gives `whenThrown` instead of its result.
    template <class Result>
    void Start(Kind kind, std::function<Result(CancelToken&)> work,
               std::function<void(Result&)> apply, Result whenThrown = Result()) {
        struct Delivery {
            std::mutex mutex;
            std::function<Result(CancelToken&)> work;
            std::optional<Result> result;
        };
        auto delivery = std::make_shared<Delivery>();
        {
            std::lock_guard lock(delivery->mutex);
            delivery->work = std::move(work);
        }
        std::shared_ptr<CancelToken> token = Begin(kind);
        const unsigned long long generation = slots_[Index(kind)].generation;
        Run(
            token,
            [delivery, token, whenThrown = std::move(whenThrown)] {
                std::lock_guard lock(delivery->mutex);
                try {
                    delivery->result.emplace(delivery->work(*token));
                } catch (...) {
                    delivery->result.emplace(whenThrown);
                }
                delivery->work = nullptr;  // its captures die on the worker, as they were used
            },
            [this, kind, generation, delivery, apply = std::move(apply)] {
                std::optional<Result> result;
                {
                    std::lock_guard lock(delivery->mutex);
                    result.swap(delivery->result);
                }
                if (Finish(kind, generation) && result) apply(*result);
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
    // Where workers leave their results; its target is cleared when this
    // object goes.
    struct Receiver {
        std::mutex mutex;
        QObject* target = nullptr;
        std::vector<std::function<void()>> ready;  // to run on the target's thread
    };

    static std::size_t Index(Kind kind) { return static_cast<std::size_t>(kind); }
    std::shared_ptr<CancelToken> Begin(Kind kind);
    // True when the load is still the newest of its kind; it is then done.
    bool Finish(Kind kind, unsigned long long generation);
    // Runs `job` on the pool unless the load is cancelled before it starts,
    // then `done` on this object's thread.
    void Run(std::shared_ptr<CancelToken> token, std::function<void()> job,
             std::function<void()> done);
    // Runs the results that have arrived; called through the event queue.
    Q_INVOKABLE void RunReady();

    std::array<Slot, static_cast<std::size_t>(Kind::kCount)> slots_;  // window thread only
    std::shared_ptr<Receiver> receiver_;
    std::unique_ptr<QThreadPool> pool_;
};

}  // namespace trevolin
