#include <curl/curl.h>

#include <memory>

#include "sources/SearchServer.h"
#include "web/CurlUrl.h"

namespace trevolin {
namespace {

std::optional<ServerAddress> Refuse(std::string* why, const char* reason) {
    if (why != nullptr) *why = reason;
    return std::nullopt;
}

bool SchemeIsHttp(std::string_view url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return scheme == "http" || scheme == "https";
}

}  // namespace

std::optional<ServerAddress> ParseServerAddress(std::string_view url, std::string* why) {
    // curl takes other schemes it knows (ftp, file); a server is spoken to over HTTP.
    if (!SchemeIsHttp(url)) return Refuse(why, "只支持 http:// 或 https:// 开头的地址");
    CurlUrl handle(curl_url());
    if (!handle) return Refuse(why, "网络库出错");
    const std::string whole(url);
    switch (curl_url_set(handle.get(), CURLUPART_URL, whole.c_str(), 0)) {
        case CURLUE_OK:
            break;
        case CURLUE_BAD_PORT_NUMBER:
            return Refuse(why, "端口不对");
        case CURLUE_NO_HOST:
        case CURLUE_BAD_HOSTNAME:
            return Refuse(why, "地址里没有主机名或主机名不对");
        default:
            return Refuse(why, "地址不对");
    }
    const std::optional<std::string> host = CurlUrlPart(handle.get(), CURLUPART_HOST);
    if (!host || host->empty()) return Refuse(why, "地址里没有主机名或主机名不对");
    if (CurlUrlPart(handle.get(), CURLUPART_QUERY)) return Refuse(why, "地址不能带 ? 后面的参数");
    ServerAddress address;
    address.user = CurlUrlPart(handle.get(), CURLUPART_USER, CURLU_URLDECODE).value_or("");
    address.password = CurlUrlPart(handle.get(), CURLUPART_PASSWORD, CURLU_URLDECODE).value_or("");
    // The base keeps the scheme, host, port and path prefix; the credentials
    // and the fragment stay out of it, so it can be shown and logged.
    curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(handle.get(), CURLUPART_OPTIONS, nullptr, 0);
    curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
    std::string path = CurlUrlPart(handle.get(), CURLUPART_PATH).value_or("/");
    if (path.empty() || path.back() != '/') {
        path += '/';
        if (curl_url_set(handle.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) {
            return Refuse(why, "地址不对");
        }
    }
    const std::optional<std::string> base = CurlUrlPart(handle.get(), CURLUPART_URL);
    if (!base) return Refuse(why, "地址不对");
    address.base = *base;
    return address;
}

}  // namespace trevolin
