#include "web/HttpLibrary.h"

#include <curl/curl.h>

namespace trevolin {

Text HttpLibraryVersion() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return Text("libcurl ") + (info != nullptr && info->version != nullptr ? info->version : "?");
}

}  // namespace trevolin
