#pragma once

// Idle connections kept between loads. libcurl keeps the connection of a
// finished transfer in the cache of the multi handle it ran in; the pool keeps
// idle multi handles and lends each to one load at a time, preferring the one
// that last served the same site, so the next load there finds its connection
// still open. Nothing else lives on: each load has a new easy handle (no
// cookies carried over) and no name cache.
//
// Not a share handle with CURL_LOCK_DATA_CONNECT: with libcurl 7.88 a shared
// connection cache is not safe between threads (curl's known bug "A shared
// connection cache is not thread-safe", curl issue 4915), and loads run on
// several threads at once. A multi handle lent whole to one thread is.

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trevolin {

struct MultiHandleDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiHandleDeleter>;

class ConnectionPool {
public:
    explicit ConnectionPool(std::size_t maxIdle) : maxIdle_(maxIdle) {}
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // The idle handle that last served `site` (scheme, host, port and proxy),
    // else the most recently idle one, else a new one; null when libcurl
    // cannot make one.
    [[nodiscard]] MultiHandle Take(const std::string& site);
    // Keeps `multi`, with the connections in its cache, for the next load to
    // `site`; beyond the limit the longest idle handle is closed.
    void Give(MultiHandle multi, const std::string& site);

    // The process's pool. Never destroyed, so a load still running while the
    // process exits can hand its handle back; the system closes the sockets.
    [[nodiscard]] static ConnectionPool& Process();

private:
    struct Idle {
        std::string site;
        MultiHandle multi;
    };

    std::mutex mutex_;
    std::vector<Idle> idle_;  // longest idle first
    std::size_t maxIdle_;
};

}  // namespace trevolin
