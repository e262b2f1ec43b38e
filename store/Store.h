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
#include <map>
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

// Times read from the file lie from the epoch to the end of the year 9999;
// any other is taken as the nearer end.
inline constexpr std::int64_t kLatestTimeMs = 253'402'300'799'999;

struct HistoryEntry {
    std::string keyword;          // UTF-8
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
    // The print of the rule it was made under (shares/RuleFingerprint.h);
    // empty for a verdict kept before prints were.
    std::string ruleFingerprint{};
};

// What DropExpired removes: shares resolved at or before `sharesUpToMs`, and
// the verdicts of each kind listed checked at or before its time. Whoever
// knows how long each lasts works the times out.
struct ExpiryCutoffs {
    std::int64_t sharesUpToMs = 0;
    std::vector<std::pair<Verdict, std::int64_t>> verdictsUpToMs;
};

// $XDG_DATA_HOME/trevolin/trevolin.db, or ~/.local/share/trevolin/trevolin.db;
// empty when neither variable names a place.
[[nodiscard]] std::string DefaultStorePath();

// The settings table of the file at `path`, read without making, upgrading,
// or setting aside anything: for a run that only needs what 设置 saved.
// Empty when there is no file or it cannot be read.
[[nodiscard]] std::map<std::string, std::string> ReadSettingsOnly(const std::string& path);

class Store {
  public:
    struct Opened {
        std::unique_ptr<Store> store;  // null when no store could be opened
        std::string notice;            // one line for stderr; empty when all went well
    };
    // Opens the store at `path`, making its folder (0700) and file (0600) when
    // missing. A file that is no database, a damaged one or one of a version
    // no Trevolin writes, is moved aside as PATH.broken-YYYYMMDD-HHMMSS and a
    // fresh store is made in its place. A file of a newer Trevolin is left as
    // it is and gives no store.
    [[nodiscard]] static Opened Open(const std::string& path);

    // Commits every write queued before it returns.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }

    // Reads, answered from the file as it is now.
    // The most recently used first, at most kHistoryLimit.
    [[nodiscard]] std::vector<HistoryEntry> History() const;
    // What was last kept for the detail page or link, however old; nothing
    // when unknown.
    [[nodiscard]] std::optional<StoredShare> ShareOf(const Text& detailUrl) const;
    [[nodiscard]] std::optional<StoredVerdict> VerdictOf(const Text& link) const;
    [[nodiscard]] std::optional<std::string> Setting(const std::string& name) const;

    // Writes, queued.
    // Keywords are UTF-8.
    void RecordSearch(const std::string& keyword, std::int64_t atMs);
    void ForgetKeyword(const std::string& keyword);
    // How a queued write ended: committed (ok) or not, and why. Called on the
    // store's thread once its transaction has ended, before Flush returns.
    using Done = std::function<void(const SqliteStatus&)>;
    void ClearHistory(Done done = {});
    void SaveShare(const Text& detailUrl, const StoredShare& share);
    void SaveVerdict(const Text& link, const StoredVerdict& verdict);
    void SetSetting(const std::string& name, const std::string& value);
    void DropExpired(const ExpiryCutoffs& cutoffs);
    // Returns once every write queued before it is committed, or has failed.
    void Flush();

    // Where a failed write is reported, once per run; stderr unless replaced.
    void SetComplaint(std::function<void(const std::string&)> complain);

  private:
    using Write = std::function<SqliteStatus(sqlite3*)>;
    struct Queued {
        Write write;
        Done done;  // may be empty
    };
    Store(std::string path, SqliteDb reader, SqliteDb writer);
    void Queue(Write write, Done done = {});
    void WriteLoop();

    const std::string path_;
    mutable std::mutex readMutex_;
    SqliteDb reader_;
    SqliteDb writer_;  // the write thread's alone

    std::mutex queueMutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::vector<Queued> queue_;
    unsigned long long queued_ = 0;
    unsigned long long committed_ = 0;  // writes done, whether or not they succeeded
    bool stopping_ = false;
    bool complained_ = false;
    std::function<void(const std::string&)> complain_;
    std::thread thread_;  // last: starts when everything above is ready
};

}  // namespace trevolin
