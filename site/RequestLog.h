#pragma once

// The targets a server was asked for, newest last, keeping only the newest
// `capacity` so a long-running site does not grow. Safe to use from the
// server's threads and a reader at once.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace trevolin::site {

class RequestLog {
public:
    explicit RequestLog(std::size_t capacity) : capacity_(capacity) {}
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    void Add(std::string target);
    [[nodiscard]] std::vector<std::string> Targets() const;
    void Clear();

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<std::string> targets_;
};

}  // namespace trevolin::site
