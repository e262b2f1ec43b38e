#include "shares/Clouds.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "shares/BuiltInClouds.h"
#include "shares/LinkParts.h"
#include "text/Iconv.h"

namespace trevolin {
namespace {

using Json = nlohmann::json;

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::u16string Utf16Of(const std::string& utf8) {
    return DecodeToUtf16(utf8, "UTF-8").value_or(std::u16string());
}

// Reads one entry's fields; every reader says what is wrong instead of throwing.
class EntryReader {
  public:
    EntryReader(const Json& entry, std::string where) : entry_(entry), where_(std::move(where)) {}

    [[nodiscard]] const std::string& problem() const { return problem_; }

    void String(const char* key, std::string& out) {
        const Json* value = Find(key);
        if (value == nullptr) return;
        if (!value->is_string()) return Fail(key, "is not a string");
        out = value->get<std::string>();
    }

    void Bool(const char* key, bool& out) {
        const Json* value = Find(key);
        if (value == nullptr) return;
        if (!value->is_boolean()) return Fail(key, "is not true or false");
        out = value->get<bool>();
    }

    void Strings(const char* key, std::vector<std::string>& out) {
        const Json* value = Find(key);
        if (value == nullptr) return;
        if (!value->is_array()) return Fail(key, "is not a list");
        out.clear();
        for (const Json& item : *value) {
            if (!item.is_string()) return Fail(key, "holds something that is not a string");
            out.push_back(item.get<std::string>());
        }
    }

    // A whole number of at least 1.
    void Count(const char* key, std::optional<int>& out) {
        const Json* value = Find(key);
        if (value == nullptr) return;
        if (!value->is_number_integer() || value->get<long long>() < 1 ||
            value->get<long long>() > 1000000) {
            return Fail(key, "is not a whole number from 1 to 1000000");
        }
        out = static_cast<int>(value->get<long long>());
    }

    void Limits(CheckLimitsSet& out) {
        Count("deadlineSeconds", out.deadlineSeconds);
        Count("maxBodyKiB", out.maxBodyKiB);
        Count("requestsAtOnce", out.requestsAtOnce);
        Count("requestsPerSecond", out.requestsPerSecond);
        Count("burst", out.burst);
        Count("restSeconds", out.restSeconds);
    }

    void Markers(const char* key, std::vector<std::u16string>& out) {
        if (Find(key) == nullptr) return;
        std::vector<std::string> texts;
        Strings(key, texts);
        out.clear();
        for (const std::string& text : texts) {
            if (!text.empty()) out.push_back(Utf16Of(text));
        }
    }

    // Answer codes are numbers for some services and names for others; both
    // are kept as text and compared as text.
    void Codes(const char* key, std::vector<std::string>& out) {
        const Json* value = Find(key);
        if (value == nullptr) return;
        if (!value->is_array()) return Fail(key, "is not a list");
        out.clear();
        for (const Json& item : *value) {
            if (item.is_string()) {
                out.push_back(item.get<std::string>());
            } else if (item.is_number_integer()) {
                out.push_back(std::to_string(item.get<long long>()));
            } else {
                return Fail(key, "holds something that is neither a number nor a string");
            }
        }
    }

  private:
    const Json* Find(const char* key) const {
        const auto it = entry_.find(key);
        return it == entry_.end() || it->is_null() ? nullptr : &*it;
    }
    void Fail(const char* key, const char* why) {
        if (problem_.empty()) problem_ = where_ + " \"" + key + "\" " + why;
    }

    const Json& entry_;
    std::string where_;
    std::string problem_;
};

// Finds where a text stops being JSON, without exceptions.
class SyntaxProbe final : public nlohmann::json_sax<Json> {
  public:
    std::size_t where = 0;  // the byte at which parsing stopped

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        where = position;
        return false;
    }
};

std::string SyntaxProblem(std::string_view json) {
    SyntaxProbe probe;
    (void)Json::sax_parse(json, &probe);
    return "it is not valid JSON (near byte " + std::to_string(probe.where) + ")";
}

struct CheckKindWord {
    CheckKind kind;
    const char* name;
};
constexpr CheckKindWord kCheckKindWords[] = {
    {CheckKind::Baidu, "baidu"},   {CheckKind::Quark, "quark"},     {CheckKind::Aliyun, "aliyun"},
    {CheckKind::Tianyi, "tianyi"}, {CheckKind::Uc, "uc"},           {CheckKind::Pan123, "123pan"},
    {CheckKind::Pan115, "115"},    {CheckKind::Markers, "markers"}, {CheckKind::None, "none"},
};

std::optional<CheckKind> CheckKindOf(const std::string& name) {
    for (const CheckKindWord& word : kCheckKindWords) {
        if (name == word.name) return word.kind;
    }
    return std::nullopt;
}

// "baidu, quark, ..., markers or none"
std::string CheckKindNames() {
    std::string names;
    for (std::size_t i = 0; i < std::size(kCheckKindWords); ++i) {
        if (i > 0) names += i + 1 == std::size(kCheckKindWords) ? " or " : ", ";
        names += kCheckKindWords[i].name;
    }
    return names;
}

// An entry, or the problem with it.
std::optional<CloudRule> ReadEntry(const Json& entry, std::size_t index, std::string& problem) {
    const std::string where = "cloud " + std::to_string(index + 1);
    if (!entry.is_object()) {
        problem = where + " is not an object";
        return std::nullopt;
    }
    const auto id = entry.find("id");
    if (id == entry.end() || !id->is_string() || id->get<std::string>().empty()) {
        problem = where + " has no \"id\" string";
        return std::nullopt;
    }
    CloudRule rule;
    rule.cloud.id = id->get<std::string>();
    rule.cloud.name = rule.cloud.id;
    std::string check = "markers";
    EntryReader reader(entry, "cloud \"" + rule.cloud.id + "\":");
    reader.String("name", rule.cloud.name);
    reader.Strings("schemes", rule.schemes);
    reader.Strings("hosts", rule.hosts);
    reader.Strings("paths", rule.paths);
    reader.String("codeParameter", rule.codeParameter);
    reader.Bool("codeInLink", rule.cloud.codeInLink);
    reader.String("check", check);
    reader.String("base", rule.base);
    reader.Markers("aliveMarkers", rule.aliveMarkers);
    reader.Markers("deadMarkers", rule.deadMarkers);
    reader.Markers("needsCodeMarkers", rule.needsCodeMarkers);
    reader.Codes("aliveCodes", rule.aliveCodes);
    reader.Codes("deadCodes", rule.deadCodes);
    reader.Codes("needsCodeCodes", rule.needsCodeCodes);
    reader.Codes("rateLimitCodes", rule.rateLimitCodes);
    reader.Limits(rule.limits);
    if (!reader.problem().empty()) {
        problem = reader.problem();
        return std::nullopt;
    }
    const std::optional<CheckKind> kind = CheckKindOf(check);
    if (!kind) {
        problem = "cloud \"" + rule.cloud.id + "\": \"check\" is \"" + check + "\", not " +
                  CheckKindNames();
        return std::nullopt;
    }
    rule.check = *kind;
    if (!rule.base.empty() && !SplitWebLink(rule.base)) {
        problem = "cloud \"" + rule.cloud.id + "\": \"base\" is not an http or https address";
        return std::nullopt;
    }
    for (std::string& scheme : rule.schemes) {
        scheme = Lower(scheme);
        if (scheme.ends_with(':')) scheme.pop_back();
    }
    for (std::string& host : rule.hosts) host = Lower(host);
    // A cloud known only by its scheme is no address a browser opens.
    rule.cloud.webLink = rule.schemes.empty() || !rule.hosts.empty();
    return rule;
}

// The entry of `id` among entries kept as text; one naming only its id when none is kept.
Json EntryIn(const std::map<std::string, std::string, std::less<>>& entries, std::string_view id) {
    const auto entry = entries.find(id);
    Json json = entry == entries.end() ? Json() : Json::parse(entry->second, nullptr, false);
    return json.is_object() ? json : Json::object({{"id", std::string(id)}});
}

std::string DumpEntry(const Json& entry) {
    return entry.dump(-1, ' ', false, Json::error_handler_t::replace);
}

CloudRule DefaultOther() {
    CloudRule other;
    other.cloud = Cloud{"other", "其他", false, true};
    return other;
}

bool HostMatches(const std::string& host, const std::string& listed) {
    if (listed.empty()) return false;
    if (host == listed) return true;
    return host.size() > listed.size() && host.ends_with(listed) &&
           host[host.size() - listed.size() - 1] == '.';
}

bool Matches(const CloudRule& rule, const Text& lowerScheme,
             const std::optional<LinkParts>& parts) {
    for (const std::string& scheme : rule.schemes) {
        if (scheme == lowerScheme) return true;
    }
    if (!parts) return false;
    bool hostMatched = false;
    for (const std::string& host : rule.hosts)
        hostMatched = hostMatched || HostMatches(parts->host, host);
    if (!hostMatched) return false;
    if (rule.paths.empty()) return true;
    const std::string pathAndQuery = parts->PathAndQuery();
    for (const std::string& prefix : rule.paths) {
        if (pathAndQuery.starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace

CheckLimits CheckLimitsSet::Over(const CheckLimits& below) const {
    return {deadlineSeconds.value_or(below.deadlineSeconds), maxBodyKiB.value_or(below.maxBodyKiB),
            requestsAtOnce.value_or(below.requestsAtOnce),
            requestsPerSecond.value_or(below.requestsPerSecond), burst.value_or(below.burst),
            restSeconds.value_or(below.restSeconds)};
}

CheckLimitsSet CheckLimitsSet::Over(const CheckLimitsSet& below) const {
    const auto pick = [](const std::optional<int>& mine, const std::optional<int>& theirs) {
        return mine ? mine : theirs;
    };
    return {pick(deadlineSeconds, below.deadlineSeconds), pick(maxBodyKiB, below.maxBodyKiB),
            pick(requestsAtOnce, below.requestsAtOnce),
            pick(requestsPerSecond, below.requestsPerSecond), pick(burst, below.burst),
            pick(restSeconds, below.restSeconds)};
}

const char* CheckKindName(CheckKind kind) {
    for (const CheckKindWord& word : kCheckKindWords) {
        if (word.kind == kind) return word.name;
    }
    return "markers";
}

const CloudRules& CloudRules::BuiltIn() {
    // Never destroyed, like the process's rules made from them.
    static const CloudRules* const rules = [] {
        ParsedCloudRules parsed = FromJson(BuiltInCloudsJson());
        // The file is part of the program and its tests; a broken one still
        // leaves a working "other".
        return new CloudRules(parsed.rules ? std::move(*parsed.rules) : CloudRules());
    }();
    return *rules;
}

ParsedCloudRules CloudRules::FromJson(std::string_view json) {
    const Json document = Json::parse(json, nullptr, false);
    if (document.is_discarded()) return {std::nullopt, SyntaxProblem(json)};
    if (!document.is_object()) return {std::nullopt, "it is not a JSON object"};
    CloudRules rules;
    const struct {
        const char* key;
        std::vector<std::u16string>* markers;
        bool* given;
    } commonLists[] = {
        {"commonDeadMarkers", &rules.commonDeadMarkers_, &rules.hasCommonDeadMarkers_},
        {"commonNeedsCodeMarkers", &rules.commonNeedsCodeMarkers_,
         &rules.hasCommonNeedsCodeMarkers_},
        {"commonRateLimitMarkers", &rules.commonRateLimitMarkers_,
         &rules.hasCommonRateLimitMarkers_},
    };
    for (const auto& list : commonLists) {
        if (!document.contains(list.key)) continue;
        EntryReader reader(document, "");
        reader.Markers(list.key, *list.markers);
        if (!reader.problem().empty()) return {std::nullopt, reader.problem().substr(1)};
        *list.given = true;
    }
    if (const auto defaults = document.find("defaults"); defaults != document.end()) {
        if (!defaults->is_object()) return {std::nullopt, "\"defaults\" is not an object"};
        EntryReader reader(*defaults, "\"defaults\":");
        reader.Limits(rules.defaults_);
        if (!reader.problem().empty()) return {std::nullopt, reader.problem()};
    }
    if (const auto clouds = document.find("clouds"); clouds != document.end()) {
        if (!clouds->is_array()) return {std::nullopt, "\"clouds\" is not a list"};
        for (std::size_t i = 0; i < clouds->size(); ++i) {
            std::string problem;
            std::optional<CloudRule> rule = ReadEntry((*clouds)[i], i, problem);
            if (!rule) return {std::nullopt, problem};
            if (rules.RuleById(rule->cloud.id) != nullptr) {
                return {std::nullopt, "cloud \"" + rule->cloud.id + "\" is listed twice"};
            }
            rules.entries_[rule->cloud.id] = DumpEntry((*clouds)[i]);
            rules.rules_.push_back(std::move(*rule));
        }
    }
    return {std::move(rules), {}};
}

CloudRules CloudRules::With(const CloudRules& user) const {
    CloudRules merged;
    for (const CloudRule& rule : user.rules_) {
        if (RuleById(rule.cloud.id) != nullptr) continue;
        merged.rules_.push_back(rule);
        merged.entries_[rule.cloud.id] = DumpEntry(EntryIn(user.entries_, rule.cloud.id));
    }
    for (const CloudRule& rule : rules_) {
        const std::string& id = rule.cloud.id;
        if (user.RuleById(id) == nullptr) {
            merged.rules_.push_back(rule);
            merged.entries_[id] = DumpEntry(EntryIn(entries_, id));
            continue;
        }
        Json entry = EntryIn(entries_, id);
        entry.update(EntryIn(user.entries_, id));
        // Both entries were read once already, so their union reads too; the
        // user's rule stands alone should it not.
        std::string problem;
        std::optional<CloudRule> over = ReadEntry(entry, 0, problem);
        merged.rules_.push_back(over ? std::move(*over) : *user.RuleById(id));
        merged.entries_[id] = DumpEntry(entry);
    }
    merged.commonDeadMarkers_ =
        user.hasCommonDeadMarkers_ ? user.commonDeadMarkers_ : commonDeadMarkers_;
    merged.hasCommonDeadMarkers_ = hasCommonDeadMarkers_ || user.hasCommonDeadMarkers_;
    merged.commonNeedsCodeMarkers_ = user.hasCommonNeedsCodeMarkers_
                                         ? user.commonNeedsCodeMarkers_
                                         : commonNeedsCodeMarkers_;
    merged.hasCommonNeedsCodeMarkers_ =
        hasCommonNeedsCodeMarkers_ || user.hasCommonNeedsCodeMarkers_;
    merged.commonRateLimitMarkers_ = user.hasCommonRateLimitMarkers_
                                         ? user.commonRateLimitMarkers_
                                         : commonRateLimitMarkers_;
    merged.hasCommonRateLimitMarkers_ =
        hasCommonRateLimitMarkers_ || user.hasCommonRateLimitMarkers_;
    merged.defaults_ = user.defaults_.Over(defaults_);
    return merged;
}

const CloudRule& CloudRules::RuleOf(const Text& link) const {
    const std::size_t colon = link.find(':');
    const std::string scheme = colon == Text::npos ? std::string() : Lower(link.substr(0, colon));
    const std::optional<LinkParts> parts = SplitWebLink(link);
    for (const CloudRule& rule : rules_) {
        if (rule.cloud.id != "other" && Matches(rule, scheme, parts)) return rule;
    }
    if (const CloudRule* other = RuleById("other")) return *other;
    static const CloudRule fallback = DefaultOther();
    return fallback;
}

const CloudRule* CloudRules::RuleById(std::string_view id) const {
    for (const CloudRule& rule : rules_) {
        if (rule.cloud.id == id) return &rule;
    }
    return nullptr;
}

std::string UserCloudRulesPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, as for every XDG directory.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/trevolin/clouds.json";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.config/trevolin/clouds.json";
    return {};
}

LoadedCloudRules LoadCloudRules(const std::string& path) {
    const CloudRules& builtIn = CloudRules::BuiltIn();
    if (path.empty()) return {builtIn, {}};
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // No file is the usual case; one that exists but cannot be read is not.
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (probe == nullptr && errno == ENOENT) return {builtIn, {}};
        if (probe != nullptr) std::fclose(probe);
        return {builtIn,
                "trevolin: " + path + ": cannot be read; the built-in cloud rules are used"};
    }
    std::ostringstream text;
    text << file.rdbuf();
    ParsedCloudRules parsed = CloudRules::FromJson(text.str());
    if (!parsed.rules) {
        return {builtIn, "trevolin: " + path + ": " + parsed.problem +
                             "; the built-in cloud rules are used"};
    }
    return {builtIn.With(*parsed.rules), {}};
}

const CloudRules& ProcessCloudRules() {
    // Never destroyed: a worker thread may still be using them while the program ends.
    static const CloudRules* const rules = [] {
        LoadedCloudRules loaded = LoadCloudRules(UserCloudRulesPath());
        if (!loaded.problem.empty()) std::fprintf(stderr, "%s\n", loaded.problem.c_str());
        return new CloudRules(std::move(loaded.rules));
    }();
    return *rules;
}

const Cloud& CloudOfLink(const Text& link) { return ProcessCloudRules().RuleOf(link).cloud; }

}  // namespace trevolin
