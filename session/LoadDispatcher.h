#pragma once

// The one queue every background load of the process passes through. It
// starts a load on Qt's thread pool once its host has a free slot: at most
// HostLimit() loads run at once to one host, whoever started them. The user's
// own loads go before background work, and within a priority the oldest goes
// first, so a user load waits for no more than the loads already running.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "session/LoadLimits.h"
#include "web/CancelToken.h"

class QThreadPool;

namespace trevolin {

enum class LoadPriority { User, Background };

class LoadDispatcher {
  public:
    static constexpr int kDefaultHostLimit = kLoadsPerHostAtOnce;

    struct Job {
        std::string host;  // loads to one host share its limit
        int hostLimit = 0;  // this host's limit when lower than HostLimit(); 0 for none
        LoadPriority priority = LoadPriority::User;
        std::shared_ptr<CancelToken> token;  // a job cancelled before it starts never runs
        std::function<void()> run;           // runs on a pool thread
    };

    // The process's dispatcher; it lives until the process ends, so a load
    // that will not end never holds up the exit.
    static LoadDispatcher& Instance();

    LoadDispatcher(const LoadDispatcher&) = delete;
    LoadDispatcher& operator=(const LoadDispatcher&) = delete;

    void Submit(Job job);
    void SetHostLimit(int limit);
    [[nodiscard]] int HostLimit() const;
    // Jobs waiting for a slot, cancelled ones not yet dropped included.
    [[nodiscard]] std::size_t Queued() const;

  private:
    LoadDispatcher();

    struct Queue {
        int running = 0;
        int limit = 0;  // 0: HostLimit()
        std::deque<std::pair<std::uint64_t, Job>> user;  // by order of arrival
        std::deque<std::pair<std::uint64_t, Job>> background;
    };

    // Starts every job that may run now; the mutex is held.
    void DispatchLocked();
    void Finished(const std::string& host);

    mutable std::mutex mutex_;
    std::uint64_t arrivals_ = 0;
    int hostLimit_ = kDefaultHostLimit;
    std::unordered_map<std::string, Queue> hosts_;
    QThreadPool* pool_;  // never deleted, as above
};

}  // namespace trevolin
