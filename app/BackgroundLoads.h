#pragma once

// Runs page loads off the window thread and applies their results on it.
// Per kind of load the newest one wins: starting a load cancels the one in
// flight and drops its result, so no list is ever written by two loads.

#include <QObject>
#include <QThreadPool>

#include <array>
#include <functional>
#include <memory>

#include "web/CancelToken.h"

namespace trevolin {

class BackgroundLoads : public QObject {
public:
    enum class Kind { ResultList, Activation, MemberPage };

    explicit BackgroundLoads(QObject* parent = nullptr);
    // Cancels every transfer and waits for the workers, which then end at once.
    ~BackgroundLoads() override;

    // `work` runs on a worker thread and must watch its token; `apply` runs
    // on this object's thread, unless a newer load of the kind came first.
    template <class Result>
    void Start(Kind kind, std::function<Result(CancelToken&)> work,
               std::function<void(Result&)> apply) {
        auto token = Begin(kind);
        const quint64 generation = slots_[Index(kind)].generation;
        pool_.start([this, kind, generation, token, work = std::move(work),
                     apply = std::move(apply)] {
            auto result = std::make_shared<Result>(work(*token));
            QMetaObject::invokeMethod(
                this,
                [this, kind, generation, result, apply] {
                    if (Finish(kind, generation)) apply(*result);
                },
                Qt::QueuedConnection);
        });
    }

    // Drops the load of this kind in flight, if any, and cancels its transfer.
    void Supersede(Kind kind);
    void CancelAll();
    [[nodiscard]] bool Pending(Kind kind) const { return slots_[Index(kind)].token != nullptr; }

private:
    struct Slot {
        quint64 generation = 0;
        std::shared_ptr<CancelToken> token;  // set while a load is in flight
    };

    static std::size_t Index(Kind kind) { return static_cast<std::size_t>(kind); }
    std::shared_ptr<CancelToken> Begin(Kind kind);
    // True when the load is still the newest of its kind; it is then done.
    bool Finish(Kind kind, quint64 generation);

    std::array<Slot, 3> slots_;
    QThreadPool pool_;
};

}  // namespace trevolin
