#pragma once

// The net disks as search servers name them ("mobile", "123", "others") and
// as our cloud rules do ("139", "123pan", "other"): one table, both ways.

#include <string>
#include <string_view>

namespace trevolin {

// Our cloud id for a server's key; "other" for "others" and for a key we do not know.
[[nodiscard]] std::string CloudIdOfServerKey(std::string_view key);

// The server's key for one of our cloud ids, for asking by net disk;
// empty for "other" and for an id the servers have no key for.
[[nodiscard]] std::string ServerKeyOfCloudId(std::string_view cloudId);

}  // namespace trevolin
