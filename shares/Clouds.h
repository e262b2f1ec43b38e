#pragma once

// Which net-disk service a share link belongs to, from a table of rules that
// is data: shares/clouds.json built into the program, with the user's
// $XDG_CONFIG_HOME/trevolin/clouds.json over it.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/Text.h"

namespace trevolin {

// A cloud as the rest of the client sees it.
struct Cloud {
    std::string id;           // "baidu", ..., "other"
    std::string name;         // UTF-8: "百度网盘"
    bool codeInLink = false;  // the link opens with the extraction code in it
    bool webLink = true;      // false for magnet: and ed2k:, never opened nor checked over HTTP

    friend bool operator==(const Cloud&, const Cloud&) = default;
};

// How a cloud's shares are checked: by a rule of its own (the share page,
// or the service's API), by markers on the share page, or not at all.
enum class CheckKind { Baidu, Quark, Aliyun, Tianyi, Uc, Pan123, Pan115, Markers, None };

// The kind's name in the rules file: "baidu", ..., "123pan", "115", "markers", "none".
[[nodiscard]] const char* CheckKindName(CheckKind kind);

// How far the checks of one cloud may go: each check ends by its deadline
// and reads the start of each body only; its requests (redirects too) keep a
// pace of `requestsPerSecond` with bursts of `burst`, at most
// `requestsAtOnce` at a time to its host, and none for `restSeconds` after
// the cloud asked for fewer.
struct CheckLimits {
    int deadlineSeconds = 8;
    int maxBodyKiB = 256;
    int requestsAtOnce = 4;
    int requestsPerSecond = 10;
    int burst = 10;
    int restSeconds = 120;
};

// The keys of CheckLimits a rules file sets; the others come from below.
struct CheckLimitsSet {
    std::optional<int> deadlineSeconds;
    std::optional<int> maxBodyKiB;
    std::optional<int> requestsAtOnce;
    std::optional<int> requestsPerSecond;
    std::optional<int> burst;
    std::optional<int> restSeconds;

    // `below` with the keys set here over it.
    [[nodiscard]] CheckLimits Over(const CheckLimits& below) const;
    [[nodiscard]] CheckLimitsSet Over(const CheckLimitsSet& below) const;

    friend bool operator==(const CheckLimitsSet&, const CheckLimitsSet&) = default;
};

// One entry of the rules file.
struct CloudRule {
    Cloud cloud;
    std::vector<std::string> schemes;  // lower case, without ':'
    std::vector<std::string> hosts;    // lower case; a subdomain matches too
    std::vector<std::string> paths;    // prefixes of path and query; none: any
    std::string codeParameter;         // the link's query parameter for the code
    CheckKind check = CheckKind::Markers;
    std::string base;  // origin the checks go to instead of the real one; "" for the real one
    std::vector<std::u16string> aliveMarkers;
    std::vector<std::u16string> deadMarkers;
    std::vector<std::u16string> needsCodeMarkers;
    // A service's answer codes as text ("41012", "-9", "ShareLink.Cancelled").
    std::vector<std::string> aliveCodes;
    std::vector<std::string> deadCodes;
    std::vector<std::string> needsCodeCodes;
    std::vector<std::string> rateLimitCodes;
    CheckLimitsSet limits;  // over the file's "defaults"

    friend bool operator==(const CloudRule&, const CloudRule&) = default;
};

struct ParsedCloudRules;

class CloudRules {
  public:
    // The rules built into the program.
    [[nodiscard]] static const CloudRules& BuiltIn();
    // A rules file's text (UTF-8 JSON). Every field but "id" may be left out.
    [[nodiscard]] static ParsedCloudRules FromJson(std::string_view json);

    // These rules with `user`'s over them: an entry of an id already here
    // changes only the fields it names, in place; a new id is matched
    // before all of these.
    [[nodiscard]] CloudRules With(const CloudRules& user) const;

    // The rule of the link's cloud: by scheme, or by host (the host or a
    // subdomain of it) and a prefix of path and query; the "other" rule when
    // none matches or the link is no absolute address.
    [[nodiscard]] const CloudRule& RuleOf(const Text& link) const;
    [[nodiscard]] const CloudRule* RuleById(std::string_view id) const;
    [[nodiscard]] const std::vector<CloudRule>& Rules() const { return rules_; }
    [[nodiscard]] const std::vector<std::u16string>& CommonDeadMarkers() const {
        return commonDeadMarkers_;
    }
    // A share page asking for its code, or a page asking a robot to wait or
    // prove itself, looks alike on every net disk.
    [[nodiscard]] const std::vector<std::u16string>& CommonNeedsCodeMarkers() const {
        return commonNeedsCodeMarkers_;
    }
    [[nodiscard]] const std::vector<std::u16string>& CommonRateLimitMarkers() const {
        return commonRateLimitMarkers_;
    }
    // The limits of `rule`'s checks: its own keys over the defaults.
    [[nodiscard]] CheckLimits LimitsOf(const CloudRule& rule) const {
        return rule.limits.Over(defaults_.Over(CheckLimits{}));
    }

  private:
    std::vector<CloudRule> rules_;  // in match order; "other" is never matched, only fallen back on
    // Each rule's entry as a JSON object, by id: a user's entry is laid over
    // it field by field and read again.
    std::map<std::string, std::string, std::less<>> entries_;
    std::vector<std::u16string> commonDeadMarkers_;
    bool hasCommonDeadMarkers_ = false;  // the file named them, maybe as none
    std::vector<std::u16string> commonNeedsCodeMarkers_;
    bool hasCommonNeedsCodeMarkers_ = false;
    std::vector<std::u16string> commonRateLimitMarkers_;
    bool hasCommonRateLimitMarkers_ = false;
    CheckLimitsSet defaults_;
};

// The rules of a rules file, or what is wrong with it.
struct ParsedCloudRules {
    std::optional<CloudRules> rules;
    std::string problem;  // when not parsed: one short phrase
};

// The process's rules: built in, with the user's file over them, read once.
// A user file that cannot be used is reported in one line on stderr and
// ignored.
[[nodiscard]] const CloudRules& ProcessCloudRules();

// $XDG_CONFIG_HOME/trevolin/clouds.json, or ~/.config/trevolin/clouds.json;
// empty when neither variable says where.
[[nodiscard]] std::string UserCloudRulesPath();

// The built-in rules with the file at `path` over them. `problem` is the
// one line that says why the file was ignored; empty when it was used or
// does not exist.
struct LoadedCloudRules {
    CloudRules rules;
    std::string problem;
};
[[nodiscard]] LoadedCloudRules LoadCloudRules(const std::string& path);

// The cloud of a link under the process's rules; the "other" cloud when none matches.
[[nodiscard]] const Cloud& CloudOfLink(const Text& link);

}  // namespace trevolin
