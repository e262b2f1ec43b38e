#include "sources/ServerKeys.h"

#include <array>

namespace trevolin {
namespace {

struct KeyPair {
    std::string_view serverKey;
    std::string_view cloudId;
};

// Only net disks our cloud rules know; a server's other keys ("guangya",
// "others") are "other" here.
constexpr std::array<KeyPair, 12> kKeys{{
    {"baidu", "baidu"},
    {"aliyun", "aliyun"},
    {"quark", "quark"},
    {"tianyi", "tianyi"},
    {"uc", "uc"},
    {"mobile", "139"},
    {"115", "115"},
    {"pikpak", "pikpak"},
    {"xunlei", "xunlei"},
    {"123", "123pan"},
    {"magnet", "magnet"},
    {"ed2k", "ed2k"},
}};

}  // namespace

std::string CloudIdOfServerKey(std::string_view key) {
    for (const KeyPair& pair : kKeys) {
        if (pair.serverKey == key) return std::string(pair.cloudId);
    }
    return "other";
}

std::string ServerKeyOfCloudId(std::string_view cloudId) {
    for (const KeyPair& pair : kKeys) {
        if (pair.cloudId == cloudId) return std::string(pair.serverKey);
    }
    return {};
}

}  // namespace trevolin
