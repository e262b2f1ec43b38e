#include "web/CurlExchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "text/TextOps.h"
#include "web/CancelToken.h"
#include "web/ConnectionPool.h"
#include "web/CurlUrl.h"
#include "web/UrlEscape.h"

namespace trevolin {
namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string GetPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    return CurlUrlPart(url, part, flags).value_or("");
}

// An http or https URL as it goes to libcurl: "scheme://host:port/path?query".
struct Target {
    bool secure = false;
    std::string origin;  // "http://host:port"
    std::string url;
};

std::optional<Target> ParseTarget(const Text& url) {
    CurlUrl handle(curl_url());
    if (!handle) return std::nullopt;
    // HTTP has no fragment on the wire; a '?' after the '#' is part of it.
    const std::string escaped = EscapeForRequestLine(url.substr(0, url.find('#')));
    if (curl_url_set(handle.get(), CURLUPART_URL, escaped.c_str(), 0) != CURLUE_OK) return std::nullopt;
    const std::string scheme = GetPart(handle.get(), CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    const std::string host = GetPart(handle.get(), CURLUPART_HOST);
    if (host.empty()) return std::nullopt;
    const int port = TextToInteger(GetPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT));
    if (port <= 0 || port > 65535) return std::nullopt;
    std::string path = GetPart(handle.get(), CURLUPART_PATH);
#ifndef __clang__  // GCC's own warning; clang has none of that name
#pragma GCC diagnostic push
// GCC 12 at -O3 takes this assignment of a literal for a copy that overlaps
// itself, a known false alarm: the literal is no part of the string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    if (path.empty()) path = "/";
#ifndef __clang__
#pragma GCC diagnostic pop
#endif
    const std::string query = GetPart(handle.get(), CURLUPART_QUERY);
    Target target;
    target.secure = scheme == "https";
    target.origin = scheme + "://" + host + ":" + std::to_string(port);
    // An empty query ("/a?") stays as it was written.
    target.url = target.origin + path +
                 (query.empty() && escaped.find('?') == std::string::npos ? "" : "?" + query);
    return target;
}

// Errors that mean a connection could not be made or used to send: before
// any response they fail the send; after a redirect's response they mean the
// redirect could not be followed.
bool IsConnectionError(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SEND_ERROR:
            return true;
        default:
            return false;
    }
}

bool IsRedirectFailure(CURLcode code) {
    return IsConnectionError(code) || code == CURLE_TOO_MANY_REDIRECTS ||
           code == CURLE_UNSUPPORTED_PROTOCOL;
}

// Whether a line of the CR LF separated `block` is the header `name`, in
// any letter case.
bool HasHeaderNamed(const Text& block, std::string_view name) {
    for (const Text& line : SplitText(block, "\r\n").items()) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && CompareText(TrimSpaces(line.substr(0, colon)), name, false) == 0) {
            return true;
        }
    }
    return false;
}

// The request's lines as libcurl takes them, with its own lines switched off;
// null when libcurl could not make the list.
HeaderList MakeHeaderList(const Text& block) {
    HeaderList list;
    auto append = [&list](const std::string& entry) {
        curl_slist* grown = curl_slist_append(list.get(), entry.c_str());
        if (!grown) return false;
        (void)list.release();
        list.reset(grown);
        return true;
    };
    for (const Text& line : SplitText(block, "\r\n").items()) {
        if (line.empty()) continue;
        std::string entry = line;
        // "Name:" alone would tell curl to drop the header; "Name;" sends it empty.
        const std::size_t colon = entry.find(':');
        if (colon != std::string::npos && entry.find_first_not_of(' ', colon + 1) == std::string::npos) {
            entry = entry.substr(0, colon) + ";";
        }
        if (!append(entry)) return nullptr;
    }
    // "Name:" with nothing after it keeps libcurl from adding a line of
    // its own: no 100-continue round trip before a body, and no Accept or
    // Content-Type beyond the lines of the block.
    for (const char* own : {"Expect:", "Accept:", "Content-Type:"}) {
        if (HasHeaderNamed(block, std::string_view(own, std::strlen(own) - 1))) continue;
        if (!append(own)) return nullptr;
    }
    return list;
}

// Whether the transfer has a connection: a new one that was made, or a kept
// one taken up (its connect time stays zero, its pre-transfer time does not).
bool HasConnection(CURL* easy) {
    curl_off_t connectTime = 0;
    curl_off_t pretransferTime = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransferTime);
    return connectTime > 0 || pretransferTime > 0;
}

// "Not Found" of "HTTP/1.1 404 Not Found\r\n...".
Text ReasonOf(const std::string& block) {
    const std::string line = block.substr(0, block.find("\r\n"));
    const std::size_t afterVersion = line.find(' ');
    if (afterVersion == std::string::npos) return {};
    const std::size_t afterCode = line.find(' ', afterVersion + 1);
    return afterCode == std::string::npos ? Text() : Text(line.substr(afterCode + 1));
}

// One exchange: its easy handle in a multi handle lent by the pool, which
// gets it back (with the connection it keeps) when the transfer ends.
class Transfer {
public:
    Transfer(const HttpRequest& request, CancelToken* cancel) : request_(request), cancel_(cancel) {}
    ~Transfer() {
        easy_.reset();
        headers_.reset();
        // The connection of a finished transfer stays open in the handle's
        // cache for the next exchange; libcurl has closed any other.
        ConnectionPool::Process().Give(std::move(multi_), site_);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    HttpResponse Run() {
        HttpResponse reply;
        const std::optional<Target> target = ParseTarget(request_.url);
        if (!target) {
            reply.error = HttpError::BadUrl;
            return reply;
        }
        // The multi handle, with the idle connections it keeps, is chosen
        // by the site: scheme, host, port and proxy.
        const std::string proxy = request_.proxy.empty() ? std::string() : "http://" + request_.proxy;
        site_ = target->origin + " " + proxy;
        multi_ = ConnectionPool::Process().Take(site_);
        easy_.reset(curl_easy_init());
        if (easy_) headers_ = MakeHeaderList(request_.headerLines);
        if (!multi_ || !easy_ || !headers_) {
            reply.error = HttpError::Setup;
            return reply;
        }
        SetUp(target->url, proxy);
        const CURLcode result = Perform();
        return ResponseOf(result);
    }

private:
    using Clock = std::chrono::steady_clock;

    void SetUp(const std::string& url, const std::string& proxy) {
        CURL* e = easy_.get();
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // A cancel or a timeout during a name lookup must not wait for the
        // resolver thread: it is left to finish on its own.
        curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
        // Only idle connections outlive an exchange: no name cache.
        curl_easy_setopt(e, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        const bool follow = request_.redirects == RedirectPolicy::Follow;
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
        if (request_.cookieEngine) curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
        // An empty proxy also keeps the environment's proxy variables out, and
        // an empty no-proxy list keeps no_proxy from going around a given one.
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);

        // Connecting may take the whole timeout; after that the transfer ends
        // when (next to) nothing arrives for as long.
        const long timeoutMs = static_cast<long>(request_.timeout.count());
        if (timeoutMs > 0) {
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
            idleLimit_ = request_.timeout;
            // Slower than this over the whole time counts as silence, so a
            // trickle of a byte a second cannot hold a load forever.
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 16L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeoutMs + 999) / 1000));
        }
        if (request_.deadline.count() > 0) {
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request_.deadline.count()));
        }

        if (!request_.user.empty()) {
            curl_easy_setopt(e, CURLOPT_USERNAME, request_.user.c_str());
            curl_easy_setopt(e, CURLOPT_PASSWORD, request_.password.c_str());
            curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        }
        if (!request_.proxyUser.empty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, request_.proxyUser.c_str());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, request_.proxyPassword.c_str());
            curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers_.get());

        const std::string& body = request_.body.str();
        if (request_.method == HttpMethod::Head) {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (!body.empty() || request_.method == HttpMethod::Post || request_.method == HttpMethod::Put) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            if (request_.method == HttpMethod::Put) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
            if (request_.method == HttpMethod::Get) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "GET");
        } else {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
    }

    CURLcode Perform() {
        CURLM* multi = multi_.get();
        if (curl_multi_add_handle(multi, easy_.get()) != CURLM_OK) return CURLE_FAILED_INIT;
        if (cancel_) cancel_->SetWake([multi] { curl_multi_wakeup(multi); });
        const Clock::time_point started = Clock::now();
        lastActivity_ = started;
        bool connected = false;
        curl_off_t uploaded = 0;
        int running = 1;
        CURLcode result = CURLE_OK;
        while (running > 0) {
            if (cancel_ && cancel_->IsCancelled()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                cancelled_ = true;
                break;
            }
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) break;
            if (!connected && HasConnection(easy_.get())) {
                connected = true;
                curl_off_t connectTime = 0;
                curl_easy_getinfo(easy_.get(), CURLINFO_CONNECT_TIME_T, &connectTime);
                lastActivity_ = std::max(lastActivity_, started + std::chrono::microseconds(connectTime));
            }
            curl_off_t uploadedNow = 0;
            curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &uploadedNow);
            if (uploadedNow != uploaded) {
                uploaded = uploadedNow;
                lastActivity_ = Clock::now();
            }
            const auto idle = WaitBudget(connected);
            if (idle.count() <= 0) {
                result = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(idle.count()), nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
        }
        if (cancel_) cancel_->ClearWake();
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                cancelled_ = false;
            }
        }
        curl_multi_remove_handle(multi, easy_.get());
        return result;
    }

    // How long to wait for the next event. Once connected, the transfer
    // ends when nothing has arrived for the whole timeout: curl's own speed
    // check averages over several seconds, so a burst followed by silence
    // would otherwise hold the load well past it. Zero or less: time is up.
    [[nodiscard]] std::chrono::milliseconds WaitBudget(bool connected) const {
        constexpr std::chrono::milliseconds kLongestWait(1000);
        if (!connected || idleLimit_.count() <= 0) return kLongestWait;
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity_);
        const auto left = idleLimit_ - idle;
        if (left.count() <= 0) return std::chrono::milliseconds(0);
        return std::min(left, kLongestWait);
    }

    // The kind of a failure that has a kind of its own whatever the stage,
    // else `otherwise`.
    [[nodiscard]] HttpError KindOf(CURLcode result, HttpError otherwise) const {
        if (result == CURLE_ABORTED_BY_CALLBACK && cancelled_) return HttpError::Cancelled;
        if (result == CURLE_OPERATION_TIMEDOUT) return HttpError::TimedOut;
        return otherwise;
    }

    HttpResponse ResponseOf(CURLcode result) {
        HttpResponse reply;
        if (result != CURLE_OK) {
            // The buffer is libcurl's fuller account; the timeouts and the
            // cancel of our own loop leave it empty.
            reply.detail = errorBuffer_[0] != '\0' ? Text(errorBuffer_) : Text(curl_easy_strerror(result));
        }
        reply.connected = status_ > 0 || HasConnection(easy_.get());
        if (status_ == 0) {
            // Without any response: a failure to connect or to send, or no
            // connection at all; anything later (silence, garbage) is a
            // missing response.
            const bool connectFailed = IsConnectionError(result) || !reply.connected;
            reply.error = KindOf(result, connectFailed ? HttpError::CouldNotConnect : HttpError::NoResponse);
            return reply;
        }
        // The final response's header block must have ended; a failure to
        // follow a redirect means the final response never came.
        if (!headersComplete_ || IsRedirectFailure(result)) {
            reply.error = KindOf(result, HttpError::NoResponse);
            return reply;
        }
        reply.status = static_cast<int>(status_);
        reply.reason = ReasonOf(headerBlock_);
        reply.headerBlock = std::move(headerBlock_);
        // Room reserved for a Content-Length that never came is given back.
        if (body_.capacity() > 2 * body_.size() + 4096) body_.shrink_to_fit();
        reply.body = Bytes(std::move(body_));
        reply.cutShort = result != CURLE_OK;
        if (reply.cutShort) reply.error = KindOf(result, capped_ ? HttpError::TooLarge : HttpError::ReadFailed);
        return reply;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const std::size_t bytes = size * count;
        transfer->lastActivity_ = Clock::now();
        const std::size_t room = transfer->request_.maxBody - std::min(transfer->body_.size(), transfer->request_.maxBody);
        if (bytes > room) {
            transfer->body_.append(data, room);
            transfer->capped_ = true;
            return 0;  // ends the transfer as a failed read
        }
        transfer->body_.append(data, bytes);
        return bytes;
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const std::size_t bytes = size * count;
        transfer->lastActivity_ = Clock::now();
        const bool startsResponse = bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0;
        // After the empty line only a new response (the next one after a
        // redirect) starts a block; chunked trailers are no part of it.
        if (transfer->headersComplete_ && !startsResponse) return bytes;
        std::string line(data, bytes);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // Each response (redirects, 100 Continue) starts a new block; only
        // the last one is kept.
        if (startsResponse) {
            transfer->headerBlock_.clear();
            transfer->body_.clear();
            transfer->headersComplete_ = false;
            long code = 0;
            curl_easy_getinfo(transfer->easy_.get(), CURLINFO_RESPONSE_CODE, &code);
            transfer->status_ = code;
        }
        transfer->headerBlock_ += line;
        transfer->headerBlock_ += "\r\n";
        if (line.empty()) {
            transfer->headersComplete_ = true;
            // Room for the announced body at once, within the cap.
            curl_off_t length = -1;
            curl_easy_getinfo(transfer->easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length > 0) {
                transfer->body_.reserve(std::min<std::size_t>(static_cast<std::size_t>(length),
                                                              transfer->request_.maxBody));
            }
        }
        return bytes;
    }

    const HttpRequest& request_;
    CancelToken* cancel_;
    std::chrono::milliseconds idleLimit_{0};
    Clock::time_point lastActivity_{};
    std::string site_;
    MultiHandle multi_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    HeaderList headers_;
    std::string headerBlock_;
    std::string body_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    long status_ = 0;
    bool headersComplete_ = false;
    bool capped_ = false;
    bool cancelled_ = false;
};

}  // namespace

HttpResponse CurlExchange::Send(const HttpRequest& request, CancelToken* cancel) {
    InitCurlOnce();
    Transfer transfer(request, cancel);
    return transfer.Run();
}

}  // namespace trevolin
