/*
 * Reads a share-search site's rules from JSON text and checks them whole, giving either a filled
 * SiteRules or one line that names the file and the first problem found. ReadSiteRulesDir sorts
 * the *.json names of a directory and reads each one through ReadSiteRulesFile. ReadSiteRulesFile
 * loads the bytes and hands them to ParseSiteRules. ParseSiteRules parses without exceptions and
 * passes the document to ReadRules, which checks the keys against kKeys, their types and ranges,
 * the root URL, the encoding list and each pattern's groups through RulePattern.
 */
#include "sources/SiteRules.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "regex/RulePattern.h"
#include "web/CurlUrl.h"

namespace trevolin {
namespace {

using Json = nlohmann::json;

// The JSON type a key must have: KindFits tests a value against it and KindWords names it in the
// error line.
enum class Kind { Text, Integer, Boolean };

struct Key {
    const char* name;
    Kind kind;
    bool required;
};

// Every key a rules file may hold: a key not listed here is refused, and a required one must be
// present; missing keys are reported in this order.
constexpr Key kKeys[] = {
    {"name", Kind::Text, true},         {"root", Kind::Text, true},
    {"search", Kind::Text, true},       {"firstPage", Kind::Integer, false},
    {"encoding", Kind::Text, false},    {"rows", Kind::Text, true},
    {"linkIsShare", Kind::Boolean, false}, {"share", Kind::Text, false},
    {"lastPage", Kind::Text, false},    {"pageSize", Kind::Integer, false},
    {"probe", Kind::Text, true},
};

// Compared after Lower, so "GBK" passes as "gbk"; the SiteRules default "utf-8" is listed, so a
// file without encoding passes.
constexpr const char* kEncodings[] = {"utf-8", "gbk", "gb18030", "big5"};

// The part after the last '/', or the whole path when there is none: "sites/a.json" gives
// "a.json".
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Quoted(std::string_view key) { return "“" + std::string(key) + "”"; }

bool KindFits(const Json& value, Kind kind) {
    switch (kind) {
        case Kind::Text:
            return value.is_string();
        case Kind::Integer:
            return value.is_number_integer();
        case Kind::Boolean:
            return value.is_boolean();
    }
    return false;
}

const char* KindWords(Kind kind) {
    switch (kind) {
        case Kind::Text:
            return "文字";
        case Kind::Integer:
            return "整数";
        case Kind::Boolean:
            return "true 或 false";
    }
    return "";
}

// True only when libcurl parses `root` as a URL whose scheme is http or https and whose host is
// not empty; a null handle from curl_url() counts as no root.
bool IsHttpRoot(const std::string& root) {
    CurlUrl url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, root.c_str(), 0) != CURLUE_OK) return false;
    const std::optional<std::string> scheme = CurlUrlPart(url.get(), CURLUPART_SCHEME);
    const std::optional<std::string> host = CurlUrlPart(url.get(), CURLUPART_HOST);
    return scheme && (*scheme == "http" || *scheme == "https") && host && !host->empty();
}

// Why the pattern of `key` cannot be used: it does not compile, or it lacks
// the groups the rule needs (`needed` all of them, `oneOf` at least one).
std::string PatternProblem(const char* key, const std::string& text,
                           std::initializer_list<const char*> needed,
                           std::initializer_list<const char*> oneOf = {}) {
    RulePattern::Compiled compiled = RulePattern::Compile(text);
    if (!compiled.pattern) {
        // The offset is made 1-based and capped at the pattern's length, so an offset of 4 in a
        // 4-byte pattern reports byte 4.
        return std::string(key) + " 的正则表达式有错：" + compiled.error + "（在第 " +
               std::to_string(std::min(compiled.offset + 1, text.size())) + " 个字节处）";
    }
    for (const char* group : needed) {
        if (!compiled.pattern->HasGroup(group)) {
            return std::string(key) + " 缺少分组 (?<" + group + ">…)";
        }
    }
    // An empty `oneOf` asks for nothing; otherwise at least one of its groups must exist, and the
    // message joins them all, e.g. "(?<pages>…) 或 (?<count>…)".
    if (oneOf.size() != 0 &&
        std::none_of(oneOf.begin(), oneOf.end(),
                     [&](const char* group) { return compiled.pattern->HasGroup(group); })) {
        std::string groups;
        for (const char* group : oneOf) {
            groups += (groups.empty() ? "" : " 或 ") + std::string("(?<") + group + ">…)";
        }
        return std::string(key) + " 缺少分组 " + groups;
    }
    return {};
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The rules of `document`, or the one phrase that says why not.
std::string ReadRules(const Json& document, SiteRules& rules) {
    // Checks run in a fixed order and the first failure is returned. Unknown keys and wrong types
    // come first, in document order. Then come missing required keys, then ranges, then values and
    // patterns. An empty string means the rules are usable.
    if (!document.is_object()) return "不是 JSON 对象";
    for (const auto& item : document.items()) {
        const std::string& name = item.key();
        const Json& value = item.value();
        const auto* key = std::find_if(std::begin(kKeys), std::end(kKeys),
                                       [&name](const Key& k) { return name == k.name; });
        if (key == std::end(kKeys)) return "未知的键 " + Quoted(name);
        if (!KindFits(value, key->kind)) {
            return "键 " + Quoted(name) + " 应为" + KindWords(key->kind);
        }
    }
    for (const Key& key : kKeys) {
        if (key.required && !document.contains(key.name)) return "缺少键 " + Quoted(key.name);
    }
    // Each present key has already passed its type check, so the defaults only stand in for absent
    // optional keys; a file without "share" gets an empty share.
    const auto text = [&](const char* key) { return document.value(key, std::string()); };
    rules.name = text("name");
    rules.root = text("root");
    rules.search = text("search");
    rules.rows = text("rows");
    rules.share = text("share");
    rules.lastPage = text("lastPage");
    rules.probe = text("probe");
    rules.linkIsShare = document.value("linkIsShare", false);
    // Checked as long long before it is narrowed to int, so a value beyond int's range is refused
    // rather than wrapped.
    if (document.contains("firstPage")) {
        if (!document["firstPage"].is_number_integer() || document["firstPage"].get<long long>() < 0 ||
            document["firstPage"].get<long long>() > 1'000'000) {
            return "firstPage 应为 0 到 1000000 的整数";
        }
        rules.firstPage = document["firstPage"].get<int>();
    }
    // KindFits has already proven this is an integer; the range 1 to 100000 is checked before the
    // narrowing cast, for the same reason as firstPage.
    if (document.contains("pageSize")) {
        const long long size = document["pageSize"].get<long long>();
        if (size < 1 || size > 100'000) return "pageSize 应为 1 到 100000 的整数";
        rules.pageSize = static_cast<int>(size);
    }
    // Lowered here because the encoding list check below compares exact lowercase names.
    if (document.contains("encoding")) rules.encoding = Lower(text("encoding"));

    if (rules.name.empty()) return "name 不能为空";
    if (rules.probe.empty()) return "probe 不能为空";
    // root must be an absolute http(s) address, and search must hold the {keyword} placeholder;
    // the paging placeholder is not required.
    if (!IsHttpRoot(rules.root)) return "root 应为 http:// 或 https:// 开头的完整地址";
    if (rules.search.find("{keyword}") == std::string::npos) return "search 中没有 {keyword}";
    if (std::find(std::begin(kEncodings), std::end(kEncodings), rules.encoding) ==
        std::end(kEncodings)) {
        return "encoding 只能是 utf-8、gbk、gb18030 或 big5";
    }
    // rows needs both title and link; share and lastPage are checked only when given, share for
    // link and lastPage for pages or count.
    if (std::string why = PatternProblem("rows", rules.rows, {"title", "link"}); !why.empty()) {
        return why;
    }
    if (!rules.share.empty()) {
        if (std::string why = PatternProblem("share", rules.share, {"link"}); !why.empty()) return why;
    }
    if (!rules.lastPage.empty()) {
        if (std::string why = PatternProblem("lastPage", rules.lastPage, {}, {"pages", "count"});
            !why.empty()) {
            return why;
        }
    }
    return {};
}

}  // namespace

SiteRulesRead ParseSiteRules(std::string_view json, const std::string& file) {
    SiteRulesRead read;
    // With exceptions off, malformed JSON yields a discarded value instead of a throw, so every
    // bad file becomes an error line.
    const Json document = Json::parse(json, nullptr, /*allow_exceptions=*/false);
    SiteRules rules;
    std::string problem =
        document.is_discarded() ? std::string("不是有效的 JSON") : ReadRules(document, rules);
    if (!problem.empty()) {
        // The error is prefixed with the file's base name and a full-width colon, and no rules are
        // returned; `file` is set only on success.
        read.error = BaseName(file) + "：" + problem;
        return read;
    }
    rules.file = file;
    read.rules = std::move(rules);
    return read;
}

SiteRulesRead ReadSiteRulesFile(const std::string& path) {
    // Opened in binary so the bytes reach the parser unchanged. A failed open, or a bad stream
    // after reading, gives the same one-line error.
    std::ifstream file(path, std::ios::binary);
    if (!file) return {std::nullopt, BaseName(path) + "：无法读取"};
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return {std::nullopt, BaseName(path) + "：无法读取"};
    return ParseSiteRules(text.str(), path);
}

std::string UserSiteRulesDir() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, as for every XDG directory.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/trevolin/sites";
    // Falls back to HOME only when it is set and not empty; with neither variable usable, the
    // result is empty and ReadSiteRulesDir finds nothing.
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/trevolin/sites";
    return {};
}

SiteRulesDir ReadSiteRulesDir(const std::string& dir) {
    SiteRulesDir found;
    // An empty name, or a directory that cannot be opened, yields no sites and no problems; the
    // handle is closed by closedir when it goes out of scope.
    if (dir.empty()) return found;
    std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.c_str()), closedir);
    if (!handle) return found;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(handle.get())) {
        const std::string name = entry->d_name;
        // The length test keeps a bare ".json" name out.
        if (name.size() > 5 && name.ends_with(".json")) names.push_back(name);
    }
    // Sorted by bytes so that the order of sites follows the file names, whatever order readdir
    // returns.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Each file is read on its own: a bad one adds a problem line and the rest are still read.
        SiteRulesRead read = ReadSiteRulesFile(dir + "/" + name);
        if (read.rules) {
            found.sites.push_back(std::move(*read.rules));
        } else {
            found.problems.push_back(std::move(read.error));
        }
    }
    return found;
}

}  // namespace trevolin
