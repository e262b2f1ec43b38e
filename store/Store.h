#pragma once

// The client's local store: the keyword history, the share each detail page
// leads to and the verdict on each share link, and the window's switches.
// One SQLite file shared by every process of the user.
//
// Reads are answered at once from a connection of their own. Writes are
// queued and committed by a thread of the store's own, in one transaction per
// batch, so no caller ever waits for the disk or for another process's lock.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shares/ShareCheck.h"
#include "store/Sqlite.h"
#include "text/Text.h"

namespace trevolin {

// At most this many keywords are kept; the least recently used go first.
inline constexpr int kHistoryLimit = 500;
inline constexpr std::int64_t kShareLifetimeMs = 7LL * 24 * 60 * 60 * 1000;
// How long a verdict of this kind stands before the link is checked again.
[[nodiscard]] std::int64_t VerdictLifetimeMs(Verdict verdict);
// Whether what was learnt at `thenMs` still stands at `nowMs`. A time ahead
// of the clock was written by a clock that has since gone back; it proves nothing.
[[nodiscard]] bool FreshAt(std::int64_t thenMs, std::int64_t lifetimeMs, std::int64_t nowMs);

struct HistoryEntry {
    Text keyword;
    std::int64_t lastUsedMs = 0;  // since the epoch
    std::int64_t uses = 0;
};

struct StoredShare {
    Text link;      // as the detail page gives it
    Text openLink;  // as it opens
    Text code;      // empty when none is known
    std::string cloud;
    std::int64_t resolvedAtMs = 0;
};

struct StoredVerdict {
    Verdict verdict = Verdict::Unknown;
    std::string why;  // UTF-8
    std::int64_t checkedAtMs = 0;
};

// $XDG_DATA_HOME/trevolin/trevolin.db, or ~/.local/share/trevolin/trevolin.db;
// empty when neither variable names a place.
[[nodiscard]] std::string DefaultStorePath();

class Store {
  public:
    struct Opened {
        std::unique_ptr<Store> store;  // null when no store could be opened
        std::string notice;            // one line for stderr; empty when all went well
    };
    // Opens the store at `path`, making its folder (0700) and file (0600) when
    // missing. A file that is no database, or a damaged one, is moved aside
    // as PATH.broken-YYYYMMDD-HHMMSS and a fresh store is made in its place.
    [[nodiscard]] static Opened Open(const std::string& path);

    // Commits every write queued before it returns.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }

    // Reads, answered from the file as it is now.
    // The most recently used first, at most kHistoryLimit.
    [[nodiscard]] std::vector<HistoryEntry> History() const;
    // Nothing when unknown or older than its lifetime at `nowMs`.
    [[nodiscard]] std::optional<StoredShare> FreshShare(const Text& detailUrl,
                                                        std::int64_t nowMs) const;
    [[nodiscard]] std::optional<StoredVerdict> FreshVerdict(const Text& link,
                                                            std::int64_t nowMs) const;
    [[nodiscard]] std::optional<std::string> Setting(const std::string& name) const;

    // Writes, queued.
    void RecordSearch(const Text& keyword, std::int64_t atMs);
    void ForgetKeyword(const Text& keyword);
    void ClearHistory();
    void SaveShare(const Text& detailUrl, const StoredShare& share);
    void SaveVerdict(const Text& link, const StoredVerdict& verdict);
    void SetSetting(const std::string& name, const std::string& value);
    // Drops shares and verdicts whose lifetime ended before `nowMs`.
    void DropExpired(std::int64_t nowMs);
    // Returns once every write queued before it is committed, or has failed.
    void Flush();

    // Where a failed write is reported, once per run; stderr unless replaced.
    void SetComplaint(std::function<void(const std::string&)> complain);

  private:
    using Write = std::function<SqliteStatus(sqlite3*)>;
    Store(std::string path, SqliteDb reader, SqliteDb writer);
    void Queue(Write write);
    void WriteLoop();

    const std::string path_;
    mutable std::mutex readMutex_;
    SqliteDb reader_;
    SqliteDb writer_;  // the write thread's alone

    std::mutex queueMutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::vector<Write> queue_;
    unsigned long long queued_ = 0;
    unsigned long long committed_ = 0;  // writes done, whether or not they succeeded
    bool stopping_ = false;
    bool complained_ = false;
    std::function<void(const std::string&)> complain_;
    std::thread thread_;  // last: starts when everything above is ready
};

}  // namespace trevolin
