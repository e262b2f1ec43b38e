#pragma once

// Loads off the window thread, keyed by kind and key ("detail" and "7": the
// detail page of row 7), results applied on this object's thread. A new load
// with a key that is still loading supersedes it: the old one is cancelled and
// its result dropped, so no state is ever written by two loads. Loads run
// through the process's LoadDispatcher: at most its host limit at once per
// host, the user's own loads first.
//
// Results travel back as a queued call to this object, so a result for an
// owner that is gone is dropped by Qt itself. The results themselves wait in
// a queue under a std::mutex, so thread checkers see every hand-over although
// Qt's own locks are invisible to them.

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "session/LoadDispatcher.h"
#include "web/CancelToken.h"

namespace trevolin {

struct LoadKey {
    LoadKey(std::string kind, std::string key = {}) : kind(std::move(kind)), key(std::move(key)) {}
    std::string kind;  // "result-list", "detail", ...
    std::string key;   // which one of the kind; empty where there is only one
    friend auto operator<=>(const LoadKey&, const LoadKey&) = default;
};

struct LoadOptions {
    LoadOptions(LoadKey key, std::string host = {}, LoadPriority priority = LoadPriority::User,
                std::string group = {}, int hostLimit = 0,
                std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : key(std::move(key)),
          host(std::move(host)),
          priority(priority),
          group(std::move(group)),
          hostLimit(hostLimit),
          delay(delay) {}
    LoadKey key;
    std::string host;  // "host:port" the load talks to
    LoadPriority priority;
    std::string group;  // loads that CancelGroup ends together; empty for none
    int hostLimit;      // a lower limit for this host (a cloud's own); 0 for the usual one
    // The load is queued only after this long; it holds its key, and can be
    // superseded or cancelled, from the start.
    std::chrono::milliseconds delay;
};

class LoadScheduler : public QObject {
    Q_OBJECT

  public:
    // How long destruction waits for running loads to end after cancelling them.
    static constexpr int kExitGraceMs = 500;

    explicit LoadScheduler(QObject* parent = nullptr);
    // Cancels every load and waits briefly for those running; a load that
    // does not end in time is left to its thread and never applied.
    ~LoadScheduler() override;
    LoadScheduler(const LoadScheduler&) = delete;
    LoadScheduler& operator=(const LoadScheduler&) = delete;

    // `work` runs on a pool thread and must watch its token; `apply` runs on
    // this object's thread unless the load was cancelled or superseded first.
    // A `work` that throws gives `whenThrown` instead of its result.
    template <class Result>
    void Start(LoadOptions options, std::function<Result(CancelToken&)> work,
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
        const auto [token, serial] = Begin(options.key, options.group);
        Submit(
            options, token,
            [delivery, token = token, whenThrown = std::move(whenThrown)] {
                std::lock_guard lock(delivery->mutex);
                try {
                    delivery->result.emplace(delivery->work(*token));
                } catch (...) {
                    delivery->result.emplace(whenThrown);
                }
                delivery->work = nullptr;  // its captures die on the worker, as they were used
            },
            [this, key = options.key, serial = serial, delivery, apply = std::move(apply)] {
                std::optional<Result> result;
                {
                    std::lock_guard lock(delivery->mutex);
                    result.swap(delivery->result);
                }
                if (Finish(key, serial) && result) apply(*result);
            });
    }

    // Cancels the load of this key, if any, and drops its result.
    void Cancel(const LoadKey& key);
    // The same for every load started with this group.
    void CancelGroup(const std::string& group);
    void CancelAll();
    [[nodiscard]] bool Pending(const LoadKey& key) const { return slots_.contains(key); }
    [[nodiscard]] bool PendingOfKind(const std::string& kind) const;

  private:
    struct Slot {
        unsigned long long serial = 0;
        std::shared_ptr<CancelToken> token;
        std::string group;
    };
    // Where workers leave their results; its target is cleared when this
    // object goes.
    struct Receiver {
        std::mutex mutex;
        QObject* target = nullptr;
        std::vector<std::function<void()>> ready;  // to run on the target's thread
    };
    // How many of this object's loads are running, for the destructor's wait.
    struct Running {
        std::mutex mutex;
        std::condition_variable ended;
        int count = 0;
    };

    std::pair<std::shared_ptr<CancelToken>, unsigned long long> Begin(const LoadKey& key,
                                                                      const std::string& group);
    // True when the load is still the newest of its key; it is then done.
    bool Finish(const LoadKey& key, unsigned long long serial);
    // Queues `job` with the dispatcher, then `done` on this object's thread.
    void Submit(const LoadOptions& options, std::shared_ptr<CancelToken> token,
                std::function<void()> job, std::function<void()> done);
    // Runs the results that have arrived; called through the event queue.
    Q_INVOKABLE void RunReady();

    std::map<LoadKey, Slot> slots_;  // loads not yet applied; window thread only
    unsigned long long serials_ = 0;
    std::shared_ptr<Receiver> receiver_;
    std::shared_ptr<Running> running_;
};

}  // namespace trevolin
