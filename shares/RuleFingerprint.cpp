#include "shares/RuleFingerprint.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace trevolin {
namespace {

// 64-bit FNV-1a over the rule's fields. Each field goes in with its name and
// each value with its length, so no two different rules feed the same bytes.
class PrintHash {
  public:
    void Field(std::string_view name, std::string_view value) {
        Part(name);
        Part(value);
    }
    void Field(std::string_view name, const std::u16string& value) {
        Part(name);
        Part16(value);
    }
    void Field(std::string_view name, bool value) {
        Field(name, std::string_view(value ? "1" : "0"));
    }
    void Field(std::string_view name, int value) {
        Field(name, std::string_view(std::to_string(value)));
    }
    void Field(std::string_view name, CheckKind value) {
        Field(name, std::string_view(std::to_string(static_cast<int>(value))));
    }
    void Field(std::string_view name, const std::vector<std::string>& values) {
        Part(name);
        Size(values.size());
        for (const std::string& value : values) Part(value);
    }
    void Field(std::string_view name, const std::vector<std::u16string>& values) {
        Part(name);
        Size(values.size());
        for (const std::u16string& value : values) Part16(value);
    }

    [[nodiscard]] std::string Hex() const {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex(16, '0');
        for (int i = 15; i >= 0; --i) hex[i] = kDigits[(hash_ >> (4 * (15 - i))) & 0xf];
        return hex;
    }

  private:
    void Byte(std::uint8_t byte) {
        hash_ ^= byte;
        hash_ *= 0x100000001b3ULL;
    }
    void Size(std::size_t size) {
        for (int i = 0; i < 8; ++i) Byte(static_cast<std::uint8_t>(std::uint64_t{size} >> (8 * i)));
    }
    void Part(std::string_view bytes) {
        Size(bytes.size());
        for (const char c : bytes) Byte(static_cast<std::uint8_t>(c));
    }
    // Little end first, whatever the machine's order.
    void Part16(std::u16string_view units) {
        Size(units.size());
        for (const char16_t unit : units) {
            Byte(static_cast<std::uint8_t>(unit & 0xff));
            Byte(static_cast<std::uint8_t>(unit >> 8));
        }
    }

    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

std::string RuleFingerprint(const Text& link, const CloudRules& rules) {
    PrintHash print;
    // Every field is bound by name: a field added to CloudRule or Cloud stops
    // this from compiling until it is printed too.
    const auto& [cloud, schemes, hosts, paths, codeParameter, check, base, aliveMarkers,
                 deadMarkers, needsCodeMarkers, aliveCodes, deadCodes, needsCodeCodes,
                 rateLimitCodes, limits] = rules.RuleOf(link);
    const auto& [id, name, codeInLink, webLink] = cloud;
    print.Field("id", id);
    print.Field("name", name);  // it is in the verdict's words
    print.Field("codeInLink", codeInLink);
    print.Field("webLink", webLink);
    print.Field("schemes", schemes);
    print.Field("hosts", hosts);
    print.Field("paths", paths);
    print.Field("codeParameter", codeParameter);
    print.Field("check", check);
    print.Field("base", base);
    print.Field("aliveMarkers", aliveMarkers);
    print.Field("deadMarkers", deadMarkers);
    print.Field("needsCodeMarkers", needsCodeMarkers);
    print.Field("aliveCodes", aliveCodes);
    print.Field("deadCodes", deadCodes);
    print.Field("needsCodeCodes", needsCodeCodes);
    print.Field("rateLimitCodes", rateLimitCodes);
    // The limits in force, the file's defaults under the entry's own: a
    // shorter deadline or body limit can change a verdict.
    (void)limits;
    const auto& [deadlineSeconds, maxBodyKiB, requestsAtOnce, requestsPerSecond, burst,
                 restSeconds] = rules.LimitsOf(rules.RuleOf(link));
    print.Field("deadlineSeconds", deadlineSeconds);
    print.Field("maxBodyKiB", maxBodyKiB);
    print.Field("requestsAtOnce", requestsAtOnce);
    print.Field("requestsPerSecond", requestsPerSecond);
    print.Field("burst", burst);
    print.Field("restSeconds", restSeconds);
    // What holds for every net disk; whatever CloudRules gains of that kind
    // goes here too.
    print.Field("commonDeadMarkers", rules.CommonDeadMarkers());
    print.Field("commonNeedsCodeMarkers", rules.CommonNeedsCodeMarkers());
    print.Field("commonRateLimitMarkers", rules.CommonRateLimitMarkers());
    return print.Hex();
}

}  // namespace trevolin
