// The print a verdict is kept with: the same rules give the same print, a
// change to the rule a link is checked under gives another, and a change to
// some other net disk's rule leaves it as it was.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shares/BuiltInClouds.h"
#include "shares/Clouds.h"
#include "shares/RuleFingerprint.h"

namespace trevolin {
namespace {

using Json = nlohmann::json;

const Text kLinkA = "https://a.example/s/1";
const Text kLinkB = "https://b.example/s/1";

Json BaseRules() {
    return Json::parse(R"({
      "commonDeadMarkers": ["已失效"],
      "clouds": [
        { "id": "a", "name": "甲", "hosts": ["a.example"], "paths": ["/s/"],
          "codeParameter": "pwd", "check": "markers",
          "aliveMarkers": ["ok"], "deadMarkers": ["gone"], "needsCodeMarkers": ["code?"],
          "deadCodes": [41012], "rateLimitCodes": ["TooMany"] },
        { "id": "b", "name": "乙", "hosts": ["b.example"], "paths": ["/s/"], "check": "markers",
          "aliveMarkers": ["ok"] },
        { "id": "other", "name": "其他" }
      ]
    })");
}

CloudRules RulesOf(const Json& document) {
    ParsedCloudRules parsed = CloudRules::FromJson(document.dump());
    EXPECT_TRUE(parsed.rules.has_value()) << parsed.problem;
    return parsed.rules ? std::move(*parsed.rules) : CloudRules();
}

TEST(RuleFingerprintTest, TheSameRulesGiveTheSamePrint) {
    const CloudRules first = RulesOf(BaseRules());
    const CloudRules second = RulesOf(BaseRules());
    const std::string print = RuleFingerprint(kLinkA, first);
    EXPECT_EQ(print.size(), 16u);
    EXPECT_EQ(RuleFingerprint(kLinkA, second), print);
    // The print is the rule's, not the link's: every share of a net disk has it.
    EXPECT_EQ(RuleFingerprint("https://a.example/s/2?pwd=ab12", first), print);
    EXPECT_NE(RuleFingerprint(kLinkB, first), print);

    // A user file repeating a built-in entry as it is changes nothing.
    const Json builtIn = Json::parse(BuiltInCloudsJson());
    Json user = {{"clouds", Json::array({builtIn["clouds"][0]})}};
    const CloudRules over = CloudRules::BuiltIn().With(RulesOf(user));
    const Text baidu = "https://pan.baidu.com/s/1AbC";
    EXPECT_EQ(RuleFingerprint(baidu, over), RuleFingerprint(baidu, CloudRules::BuiltIn()));
}

TEST(RuleFingerprintTest, AChangedRuleChangesThePrintOfItsLinksOnly) {
    const struct {
        const char* pointer;  // into the rules file
        Json value;
        bool changesA;
        bool changesB;
    } cases[] = {
        {"/clouds/0/aliveMarkers", {"ok", "fine"}, true, false},
        {"/clouds/0/deadMarkers", Json::array(), true, false},
        {"/clouds/0/needsCodeMarkers", {"code!"}, true, false},
        {"/clouds/0/aliveCodes", {0}, true, false},
        {"/clouds/0/deadCodes", {41012, 41009}, true, false},
        {"/clouds/0/needsCodeCodes", {-9}, true, false},
        {"/clouds/0/rateLimitCodes", Json::array(), true, false},
        {"/clouds/0/check", "quark", true, false},
        {"/clouds/0/base", "http://127.0.0.1:9/", true, false},
        {"/clouds/0/codeParameter", "password", true, false},
        {"/clouds/0/codeInLink", true, true, false},
        {"/clouds/0/hosts", {"a.example", "a2.example"}, true, false},
        {"/clouds/0/paths", {"/s/", "/t/"}, true, false},
        {"/clouds/0/name", "甲盘", true, false},
        {"/clouds/0/id", "a2", true, false},
        {"/clouds/1/aliveMarkers", {"fine"}, false, true},
        {"/clouds/1/check", "none", false, true},
        // What holds for every net disk changes every print.
        {"/commonDeadMarkers", {"已失效", "没了"}, true, true},
        {"/commonNeedsCodeMarkers", {"口令"}, true, true},
        {"/commonRateLimitMarkers", {"慢点"}, true, true},
        // The limits a check runs under, the file's and an entry's own.
        {"/defaults/maxBodyKiB", 64, true, true},
        {"/clouds/0/deadlineSeconds", 3, true, false},
        // A field set to what it was: no change.
        {"/clouds/0/aliveMarkers", {"ok"}, false, false},
    };
    const CloudRules base = RulesOf(BaseRules());
    for (const auto& change : cases) {
        SCOPED_TRACE(change.pointer + (" = " + change.value.dump()));
        Json changed = BaseRules();
        changed[Json::json_pointer(change.pointer)] = change.value;
        const CloudRules rules = RulesOf(changed);
        EXPECT_EQ(RuleFingerprint(kLinkA, rules) != RuleFingerprint(kLinkA, base), change.changesA);
        EXPECT_EQ(RuleFingerprint(kLinkB, rules) != RuleFingerprint(kLinkB, base), change.changesB);
    }
}

// A link whose net disk leaves the rules is checked under "other" from then on.
TEST(RuleFingerprintTest, ALinkThatMatchesAnotherRuleGetsItsPrint) {
    Json without = BaseRules();
    without["clouds"].erase(0);
    const CloudRules base = RulesOf(BaseRules());
    const CloudRules rules = RulesOf(without);
    EXPECT_NE(RuleFingerprint(kLinkA, rules), RuleFingerprint(kLinkA, base));
    EXPECT_EQ(RuleFingerprint(kLinkA, rules), RuleFingerprint("https://c.example/", base));
}

}  // namespace
}  // namespace trevolin
