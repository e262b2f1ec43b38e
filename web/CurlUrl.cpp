#include "web/CurlUrl.h"

namespace trevolin {
namespace {

struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

}  // namespace

std::optional<std::string> CurlUrlPart(CURLU* url, CURLUPart part, unsigned flags) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
    const std::unique_ptr<char, CurlTextDeleter> owned(value);
    return std::string(owned.get());
}

}  // namespace trevolin
