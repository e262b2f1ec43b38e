// The user's rules file over the built-in rules.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "shares/Clouds.h"
#include "shares/ExtractionCode.h"
#include "tests/support/TempDir.h"

namespace trevolin {
namespace {

// A built-in baidu link; once a file gives baidu other hosts, this one no longer matches it.
const Text kBaidu = "https://pan.baidu.com/s/1AbC";

// The baidu entry swaps its hosts, mirror is a new id on a built-in host, and demo is new with its
// own code parameter and check.
TEST(CloudRulesFileTest, EntriesChangeTheirFieldsByIdAndNewOnesComeFirst) {
    TempDir dir("trevolin-rules");
    const LoadedCloudRules loaded = LoadCloudRules(dir.Write("clouds.json", R"({
      "clouds": [
        { "id": "baidu", "name": "度盘", "hosts": ["pan.baidu.example"], "paths": ["/s/"],
          "codeParameter": "pwd", "codeInLink": false, "base": "http://127.0.0.1:1" },
        { "id": "mirror", "hosts": ["pan.quark.cn"], "paths": ["/s/mirror"] },
        { "id": "demo", "name": "演示网盘", "hosts": ["demo.example"], "codeParameter": "key",
          "codeInLink": true, "check": "quark", "deadMarkers": ["没了"] }
      ]
    })"));
    ASSERT_EQ(loaded.problem, "");
    const CloudRules& rules = loaded.rules;
    // Each link, the id of the rule it must match, and the address it opens with the code added.
    const struct {
        Text link;
        const char* cloud;
        Text opened;  // with the code "k7Xp"
    } cases[] = {
        // The changed entry: its own hosts and code parameter.
        {kBaidu, "other", kBaidu},
        {"https://pan.baidu.example/s/1AbC", "baidu", "https://pan.baidu.example/s/1AbC"},
        // A new id is matched before the built-in entry of the same host.
        {"https://pan.quark.cn/s/mirror1", "mirror", "https://pan.quark.cn/s/mirror1"},
        {"https://pan.quark.cn/s/other1", "quark", "https://pan.quark.cn/s/other1?pwd=k7Xp"},
        {"https://demo.example/x/9?a=1", "demo", "https://demo.example/x/9?a=1&key=k7Xp"},
        {"https://pan.xunlei.com/s/VN", "xunlei", "https://pan.xunlei.com/s/VN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(rules.RuleOf(c.link).cloud.id, c.cloud);
        // The code is added only for rules that put it in the link: quark gets ?pwd=k7Xp, demo
        // appends &key=k7Xp after its query, and baidu, set to false here, stays as it is.
        EXPECT_EQ(LinkToOpen(c.link, "k7Xp", rules), c.opened);
    }
    // The fields the entry names changed; every other stays as built in.
    CloudRule baidu = *CloudRules::BuiltIn().RuleById("baidu");
    baidu.cloud.name = "度盘";
    baidu.cloud.codeInLink = false;
    baidu.hosts = {"pan.baidu.example"};
    baidu.paths = {"/s/"};
    baidu.base = "http://127.0.0.1:1";
    EXPECT_EQ(*rules.RuleById("baidu"), baidu);
    // Where mirror names no name or check, it gets its id as its name and the Markers check.
    const CloudRule& mirror = *rules.RuleById("mirror");
    EXPECT_EQ(mirror.cloud.name, "mirror");
    EXPECT_EQ(mirror.check, CheckKind::Markers);
    EXPECT_EQ(rules.RuleById("demo")->deadMarkers, std::vector<std::u16string>{u"没了"});
    // The demo rule also reads a code out of a link through its key parameter.
    EXPECT_EQ(CodeInLink("https://demo.example/x/9?key=ab12", rules), "ab12");
    // The common markers stay when the file leaves them out, and go when it names its own.
    EXPECT_EQ(rules.CommonDeadMarkers(), CloudRules::BuiltIn().CommonDeadMarkers());
    const LoadedCloudRules own =
        LoadCloudRules(dir.Write("own.json", R"({"commonDeadMarkers": ["已下架"]})"));
    EXPECT_EQ(own.rules.CommonDeadMarkers(), std::vector<std::u16string>{u"已下架"});
    // A file with no clouds list keeps every built-in entry.
    EXPECT_EQ(own.rules.RuleOf(kBaidu).cloud.id, "baidu");
}

// An entry naming a built-in id and some fields changes those fields only;
// a field given as null or an empty list is given too.
TEST(CloudRulesFileTest, EntriesOfBuiltInIdsChangeOnlyTheFieldsTheyName) {
    TempDir dir("trevolin-rules");
    const CloudRules& builtIn = CloudRules::BuiltIn();
    const struct {
        const char* entry;
        const char* id;
        // A plain function pointer, so the captureless lambdas below convert to it.
        void (*change)(CloudRule&);
    } cases[] = {
        {R"({"id": "123pan", "base": "http://127.0.0.1:8123"})", "123pan",
         [](CloudRule& r) { r.base = "http://127.0.0.1:8123"; }},
        {R"({"id": "115"})", "115", [](CloudRule&) {}},
        {R"({"id": "quark", "check": "markers", "deadCodes": []})", "quark",
         [](CloudRule& r) {
             r.check = CheckKind::Markers;
             r.deadCodes.clear();
         }},
        {R"({"id": "uc", "needsCodeMarkers": ["输入提取码"], "deadMarkers": null})", "uc",
         [](CloudRule& r) {
             r.needsCodeMarkers = {u"输入提取码"};
             r.deadMarkers.clear();
         }},
        {R"({"id": "tianyi", "hosts": ["cloud.189.example"]})", "tianyi",
         [](CloudRule& r) { r.hosts = {"cloud.189.example"}; }},
        {R"({"id": "magnet", "hosts": ["magnet.example"]})", "magnet",
         [](CloudRule& r) {
             r.hosts = {"magnet.example"};
             r.cloud.webLink = true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The entry is wrapped into a file of its own; each case overwrites the same clouds.json.
        const std::string file = std::string(R"({"clouds": [)") + c.entry + "]}";
        const LoadedCloudRules loaded = LoadCloudRules(dir.Write("clouds.json", file));
        ASSERT_EQ(loaded.problem, "");
        CloudRule expected = *builtIn.RuleById(c.id);
        c.change(expected);
        EXPECT_EQ(*loaded.rules.RuleById(c.id), expected);
        // Every other entry, and the order, stay as built in.
        ASSERT_EQ(loaded.rules.Rules().size(), builtIn.Rules().size());
        for (std::size_t i = 0; i < builtIn.Rules().size(); ++i) {
            const CloudRule& rule = loaded.rules.Rules()[i];
            EXPECT_EQ(rule.cloud.id, builtIn.Rules()[i].cloud.id);
            if (rule.cloud.id != c.id) {
                EXPECT_EQ(rule, builtIn.Rules()[i]) << rule.cloud.id;
            }
        }
    }
}

// Each broken file gives a one-line problem that starts with the program name and the path, and
// the built-in rules are used unchanged.
TEST(CloudRulesFileTest, BrokenFileIsNamedInOneLineAndIgnored) {
    TempDir dir("trevolin-rules");
    const struct {
        const char* text;
        // Matched anywhere in the problem line, not as the whole line.
        const char* problem;  // part of the line
    } cases[] = {
        {"{ \"clouds\": [ ", "not valid JSON (near byte 15)"},
        {"{ \"clouds\": [] }}", "not valid JSON (near byte 17)"},
        {"[]", "not a JSON object"},
        {R"({"clouds": {}})", "\"clouds\" is not a list"},
        {R"({"clouds": [{"name": "x"}]})", "cloud 1 has no \"id\""},
        {R"({"clouds": [{"id": ""}]})", "cloud 1 has no \"id\""},
        {R"({"clouds": [{"id": "x", "hosts": "x.example"}]})",
         "cloud \"x\": \"hosts\" is not a list"},
        {R"({"clouds": [{"id": "x", "hosts": [1]}]})",
         "\"hosts\" holds something that is not a string"},
        {R"({"clouds": [{"id": "x", "codeInLink": "yes"}]})",
         "\"codeInLink\" is not true or false"},
        {R"({"clouds": [{"id": "x", "check": "ping"}]})", "\"check\" is \"ping\""},
        {R"({"clouds": [{"id": "x", "base": "ftp://h"}]})",
         "\"base\" is not an http or https address"},
        {R"({"clouds": [{"id": "x", "deadCodes": [1.5]}]})", "neither a number nor a string"},
        {R"({"clouds": [{"id": "x"}, {"id": "x"}]})", "cloud \"x\" is listed twice"},
        {R"({"commonDeadMarkers": "gone"})", "\"commonDeadMarkers\" is not a list"},
        {R"({"commonNeedsCodeMarkers": [1]})", "\"commonNeedsCodeMarkers\" holds something"},
        {R"({"defaults": []})", "\"defaults\" is not an object"},
        {R"({"defaults": {"burst": 0}})", "\"defaults\": \"burst\" is not a whole number"},
        {R"({"clouds": [{"id": "x", "restSeconds": "2m"}]})",
         "cloud \"x\": \"restSeconds\" is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.Write("clouds.json", c.text);
        const LoadedCloudRules loaded = LoadCloudRules(path);
        // The line must start with "trevolin: ", the file's path and ": ".
        EXPECT_EQ(loaded.problem.rfind("trevolin: " + path + ": ", 0), 0u) << loaded.problem;
        // The byte is counted from 1: "{ \"clouds\": [ " is 14 bytes long, so the end of the input
        // is byte 15; in the second text the stray closing brace is byte 17.
        EXPECT_NE(loaded.problem.find(c.problem), std::string::npos) << loaded.problem;
        EXPECT_EQ(loaded.problem.find('\n'), std::string::npos);
        // The built-in rules work on.
        EXPECT_EQ(loaded.rules.RuleOf(kBaidu).cloud.id, "baidu");
        EXPECT_EQ(loaded.rules.Rules().size(), CloudRules::BuiltIn().Rules().size());
    }
}

// The limits of the checks: built-in defaults, the file's defaults over
// them key by key, and an entry's own keys over those.
TEST(CloudRulesFileTest, CheckLimitsFromDefaultsAndEntries) {
    // The built-in limits, which every rule gets when no file changes them.
    const CloudRules& builtIn = CloudRules::BuiltIn();
    const CheckLimits usual = builtIn.LimitsOf(builtIn.RuleOf(kBaidu));
    EXPECT_EQ(usual.deadlineSeconds, 8);
    EXPECT_EQ(usual.maxBodyKiB, 256);
    EXPECT_EQ(usual.requestsAtOnce, 4);
    EXPECT_EQ(usual.requestsPerSecond, 10);
    EXPECT_EQ(usual.burst, 10);
    EXPECT_EQ(usual.restSeconds, 120);

    TempDir dir("trevolin-rules");
    // The file sets two defaults, and quark's entry sets two keys of its own, one of which,
    // restSeconds, the defaults also name.
    const LoadedCloudRules loaded = LoadCloudRules(dir.Write("clouds.json", R"({
      "defaults": {"requestsPerSecond": 2, "restSeconds": 600},
      "clouds": [
        { "id": "quark", "hosts": ["pan.quark.cn"], "paths": ["/s/"], "check": "quark",
          "requestsAtOnce": 1, "restSeconds": 30 }
      ]
    })"));
    ASSERT_EQ(loaded.problem, "");
    const CloudRules& rules = loaded.rules;
    // Baidu takes the file's requestsPerSecond and restSeconds, and keeps the built-in burst and
    // requestsAtOnce.
    const CheckLimits baidu = rules.LimitsOf(rules.RuleOf(kBaidu));
    EXPECT_EQ(baidu.requestsPerSecond, 2);
    EXPECT_EQ(baidu.restSeconds, 600);
    EXPECT_EQ(baidu.burst, 10);
    EXPECT_EQ(baidu.requestsAtOnce, 4);
    // Quark's own restSeconds of 30 beats the file's 600, while the keys it leaves out come from
    // the file's defaults or the built-in ones.
    const CheckLimits quark = rules.LimitsOf(rules.RuleOf("https://pan.quark.cn/s/1"));
    EXPECT_EQ(quark.requestsAtOnce, 1);
    EXPECT_EQ(quark.restSeconds, 30);
    EXPECT_EQ(quark.requestsPerSecond, 2);
    EXPECT_EQ(quark.deadlineSeconds, 8);
    // The common lists the file leaves out stay.
    EXPECT_FALSE(rules.CommonNeedsCodeMarkers().empty());
    EXPECT_FALSE(rules.CommonRateLimitMarkers().empty());
}

TEST(CloudRulesFileTest, NoFileIsNoProblem) {
    TempDir dir("trevolin-rules");
    // A missing file, or a path whose directory does not exist, is no problem: the built-in rules
    // are used.
    const LoadedCloudRules loaded = LoadCloudRules(dir.path() + "/none/clouds.json");
    EXPECT_EQ(loaded.problem, "");
    EXPECT_EQ(loaded.rules.RuleOf(kBaidu).cloud.id, "baidu");
    // An empty path is no problem either.
    EXPECT_EQ(LoadCloudRules("").problem, "");
    // A directory where the file should be cannot be read.
    std::filesystem::create_directories(dir.path() + "/dir.json");
    EXPECT_NE(LoadCloudRules(dir.path() + "/dir.json").problem, "");
}

TEST(CloudRulesFileTest, WhereTheFileIs) {
    // The values are copied into strings, since a later setenv may change what getenv's pointer
    // shows; they are put back once the cases are done.
    const char* savedConfig = getenv("XDG_CONFIG_HOME");
    const char* savedHome = getenv("HOME");
    const std::string config = savedConfig ? savedConfig : "";
    const std::string home = savedHome ? savedHome : "";
    const struct {
        // Null means the variable is unset, not set to an empty string.
        const char* config;  // null: unset
        const char* home;
        const char* path;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/trevolin/clouds.json"},
        {nullptr, "/home/u", "/home/u/.config/trevolin/clouds.json"},
        {"", "/home/u", "/home/u/.config/trevolin/clouds.json"},
        {"relative", "/home/u", "/home/u/.config/trevolin/clouds.json"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        // Both sides of the conditional return int, so one expression sets or unsets the variable.
        c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(UserCloudRulesPath(), c.path);
    }
    // The saved values are put back, or the variables unset if they were unset, so later tests see
    // the same environment.
    savedConfig ? setenv("XDG_CONFIG_HOME", config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
}  // namespace trevolin
