/*
 * Checks how site rule files are read. ParseSiteRules turns JSON text and a file path into either
 * rules or a single error line. ReadSiteRulesDir gathers the usable sites of a folder, plus a
 * problem line for each bad file. UserSiteRulesDir picks that folder from the environment. Most
 * cases start from GoodRules and change one key, so a failure points at that key alone.
 */
#include "sources/SiteRules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/TempDir.h"

namespace trevolin {
namespace {

using Json = nlohmann::json;

// These five keys are enough for the parser to accept a file; the first test adds the optional
// keys on top of them.
Json GoodRules() {
    return Json{
        {"name", "示例资源站"},
        {"root", "https://search.example.org/"},
        {"search", "s?q={keyword}&p={page}"},
        {"rows", "(?s)<li class=\"item\">.*?<a href=\"(?<link>[^\"]+)\">(?<title>.*?)</a>"},
        {"probe", "电影"},
    };
}

TEST(SiteRulesTest, ReadsEveryKeyAndItsDefaults) {
    SiteRulesRead read = ParseSiteRules(GoodRules().dump(), "/x/sample.json");
    ASSERT_TRUE(read.rules) << read.error;
    // The defaults when the optional keys are absent: pages count from 1, text is utf-8, 10 rows
    // per page, and links are not share links.
    EXPECT_EQ(read.rules->firstPage, 1);
    EXPECT_EQ(read.rules->encoding, "utf-8");
    EXPECT_EQ(read.rules->pageSize, 10);
    EXPECT_FALSE(read.rules->linkIsShare);
    // The path is kept whole in the rules, while error lines carry only the file name.
    EXPECT_EQ(read.rules->file, "/x/sample.json");

    Json full = GoodRules();
    full["firstPage"] = 0;
    full["encoding"] = "GBK";
    full["linkIsShare"] = true;
    full["share"] = "href=\"(?<link>[^\"]+)\"";
    full["lastPage"] = "共(?<count>\\d+)条";
    full["pageSize"] = 20;
    read = ParseSiteRules(full.dump(), "sample.json");
    ASSERT_TRUE(read.rules) << read.error;
    EXPECT_EQ(read.rules->firstPage, 0);
    // Encoding names are stored lower-cased, so "GBK" is kept as "gbk".
    EXPECT_EQ(read.rules->encoding, "gbk");
    EXPECT_TRUE(read.rules->linkIsShare);
    EXPECT_EQ(read.rules->pageSize, 20);
    EXPECT_EQ(read.rules->lastPage, "共(?<count>\\d+)条");
}

// One unusable file: a label for the failure message, the file text, and the exact error line
// expected.
struct BadFile {
    const char* what;
    std::string text;
    std::string error;
};

// GoodRules with one key set or replaced, so each case differs from a valid file by that key
// alone.
std::string With(const char* key, const Json& value) {
    Json rules = GoodRules();
    rules[key] = value;
    return rules.dump();
}
std::string Without(const char* key) {
    Json rules = GoodRules();
    rules.erase(key);
    return rules.dump();
}

TEST(SiteRulesTest, AFileThatCannotBeUsedIsOneLineNamingItAndTheReason) {
    // Each error is the file name, a full-width colon and one reason. Regex errors report where
    // parsing stopped: "(?<title>.*(?<link>x)" is 21 bytes long, so the missing parenthesis is
    // reported at byte 21, its end. "(?<link>[a-" is 11 bytes and fails at byte 11.
    const BadFile cases[] = {
        {"not JSON", "{\"name\": ", "sample.json：不是有效的 JSON"},
        {"not an object", "[1, 2]", "sample.json：不是 JSON 对象"},
        {"key missing", Without("rows"), "sample.json：缺少键 “rows”"},
        {"probe missing", Without("probe"), "sample.json：缺少键 “probe”"},
        {"text of the wrong type", With("root", 5), "sample.json：键 “root” 应为文字"},
        {"number of the wrong type", With("firstPage", "1"), "sample.json：键 “firstPage” 应为整数"},
        {"flag of the wrong type", With("linkIsShare", "yes"),
         "sample.json：键 “linkIsShare” 应为true 或 false"},
        {"unknown key", With("serach", "s?q={keyword}"), "sample.json：未知的键 “serach”"},
        {"root not absolute", With("root", "/search/"),
         "sample.json：root 应为 http:// 或 https:// 开头的完整地址"},
        {"root not http", With("root", "ftp://example.org/"),
         "sample.json：root 应为 http:// 或 https:// 开头的完整地址"},
        {"search without keyword", With("search", "s?q=x&p={page}"),
         "sample.json：search 中没有 {keyword}"},
        {"unknown encoding", With("encoding", "latin1"),
         "sample.json：encoding 只能是 utf-8、gbk、gb18030 或 big5"},
        {"page size of none", With("pageSize", 0), "sample.json：pageSize 应为 1 到 100000 的整数"},
        {"negative first page", With("firstPage", -1),
         "sample.json：firstPage 应为 0 到 1000000 的整数"},
        {"empty name", With("name", ""), "sample.json：name 不能为空"},
        {"rows do not compile", With("rows", "(?<title>.*(?<link>x)"),
         "sample.json：rows 的正则表达式有错：missing closing parenthesis（在第 21 个字节处）"},
        {"rows without title", With("rows", "(?<link>x)"), "sample.json：rows 缺少分组 (?<title>…)"},
        {"rows without link", With("rows", "(?<title>x)"), "sample.json：rows 缺少分组 (?<link>…)"},
        {"share without link", With("share", "(?<code>\\w{4})"),
         "sample.json：share 缺少分组 (?<link>…)"},
        {"share does not compile", With("share", "(?<link>[a-"),
         "sample.json：share 的正则表达式有错：missing terminating ] for character class（在第 11 个字节处）"},
        {"lastPage without a number group", With("lastPage", "共(\\d+)页"),
         "sample.json：lastPage 缺少分组 (?<pages>…) 或 (?<count>…)"},
    };
    for (const BadFile& bad : cases) {
        // A full path goes in, yet every expected error starts with "sample.json", so only the
        // last path part is reported.
        const SiteRulesRead read = ParseSiteRules(bad.text, "/home/u/.config/trevolin/sites/sample.json");
        EXPECT_FALSE(read.rules) << bad.what;
        EXPECT_EQ(read.error, bad.error) << bad.what;
    }
}

// The files are written out of order (b before a), so the order of the result comes from the
// reader, not from when the files were made.
TEST(SiteRulesTest, ADirectoryGivesItsSitesInNameOrderAndALineForEachBadFile) {
    TempDir dir;
    Json second = GoodRules();
    second["name"] = "乙";
    Json first = GoodRules();
    first["name"] = "甲";
    dir.Write("b.json", second.dump());
    dir.Write("a.json", first.dump());
    dir.Write("c.json", With("serach", "x"));
    // A file not ending in .json adds neither a site nor a problem line.
    dir.Write("notes.txt", "not a site");
    const SiteRulesDir found = ReadSiteRulesDir(dir.path());
    ASSERT_EQ(found.sites.size(), 2u);
    EXPECT_EQ(found.sites[0].name, "甲");
    EXPECT_EQ(found.sites[1].name, "乙");
    ASSERT_EQ(found.problems.size(), 1u);
    EXPECT_EQ(found.problems[0], "c.json：未知的键 “serach”");

    // A missing folder gives no sites rather than a failure. A missing file gives the cannot-read
    // error, again under its bare name.
    EXPECT_TRUE(ReadSiteRulesDir(dir.path() + "/none").sites.empty());
    EXPECT_EQ(ReadSiteRulesFile(dir.path() + "/none.json").error, "none.json：无法读取");
}

// An absolute XDG_CONFIG_HOME is used as the config root; a relative one is ignored and the root
// falls back to HOME/.config.
TEST(SiteRulesTest, TheUserDirectoryFollowsXdgConfigHome) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = config ? config : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(UserSiteRulesDir(), "/cfg/trevolin/sites");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    // Makes sure HOME is set, keeping its current value, so the fallback has a home to build on.
    setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/home/u", 1);
    EXPECT_EQ(UserSiteRulesDir(), std::string(std::getenv("HOME")) + "/.config/trevolin/sites");
    // Puts the variable back as it was, so later tests in the same process see the original
    // environment.
    if (config) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
}  // namespace trevolin
