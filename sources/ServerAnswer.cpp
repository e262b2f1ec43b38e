#include "sources/ServerAnswer.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "sources/ServerFields.h"
#include "sources/ServerKeys.h"
#include "text/CodePage.h"

namespace trevolin {
namespace {

using Json = nlohmann::json;

// The fields of one row as they come, before they are checked.
struct RawRow {
    std::string key;  // the net disk's key the row is listed under
    std::string url;
    std::string password;
    std::string note;
    std::string datetime;
    std::string source;
};

// Reads the answer as it streams by, so that rows completed before a cut
// are kept, and stops after kMostServerRows rows. Rows sit in the
// merged_by_type object, at the top or inside "data":
//   {"code":0,"data":{"total":N,"merged_by_type":{"baidu":[{...},...],...}}}
class AnswerReader final : public nlohmann::json_sax<Json> {
  public:
    std::vector<SourceRow> rows;
    int droppedLinks = 0;
    bool rowLimit = false;
    bool syntaxError = false;
    bool rootIsObject = false;
    bool sawResults = false;  // total or merged_by_type at the top or in data
    std::optional<std::int64_t> code;
    std::string codeText;  // a code given as a string: the auth reasons
    std::string message;
    std::string errorWords;

    bool null() override { return Scalar(); }
    bool boolean(bool) override { return Scalar(); }
    bool number_integer(number_integer_t value) override { return Number(value); }
    bool number_unsigned(number_unsigned_t value) override {
        return Number(static_cast<std::int64_t>(value));
    }
    bool number_float(number_float_t, const string_t&) override { return Scalar(); }
    bool binary(binary_t&) override { return Scalar(); }

    bool string(string_t& value) override {
        Scalar();
        if (InRowField()) {
            const std::string& field = frames_.back().key;
            if (field == "url") row_.url = std::move(value);
            else if (field == "password") row_.password = std::move(value);
            else if (field == "note") row_.note = std::move(value);
            else if (field == "datetime") row_.datetime = std::move(value);
            else if (field == "source") row_.source = std::move(value);
        } else if (AtTop()) {
            const std::string& field = frames_.back().key;
            if (field == "message") message = std::move(value);
            else if (field == "error") errorWords = std::move(value);
            else if (field == "code") codeText = std::move(value);
        }
        return true;
    }

    bool start_object(std::size_t) override {
        if (frames_.empty()) rootIsObject = true;
        Scalar();
        if (AtRowList()) {
            if (rows.size() >= kMostServerRows) {
                rowLimit = true;
                return false;
            }
            row_ = RawRow{};
            row_.key = frames_[frames_.size() - 2].key;
            rowDepth_ = frames_.size() + 1;
        }
        frames_.push_back(Frame{false, {}});
        return true;
    }

    bool end_object() override {
        if (rowDepth_ != 0 && frames_.size() == rowDepth_) {
            TakeRow();
            rowDepth_ = 0;
        }
        frames_.pop_back();
        return true;
    }

    bool start_array(std::size_t) override {
        Scalar();
        frames_.push_back(Frame{true, {}});
        return true;
    }

    bool end_array() override {
        frames_.pop_back();
        return true;
    }

    bool key(string_t& value) override {
        frames_.back().key = std::move(value);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        syntaxError = true;
        return false;
    }

  private:
    struct Frame {
        bool array = false;
        std::string key;  // an object's current key
    };

    // A value directly in the top object, or in its "data" object.
    [[nodiscard]] bool AtTop() const {
        if (frames_.empty() || frames_[0].array) return false;
        if (frames_.size() == 1) return true;
        return frames_.size() == 2 && frames_[0].key == "data" && !frames_[1].array;
    }

    // An object here is a row: inside a list that is a value of merged_by_type.
    [[nodiscard]] bool AtRowList() const {
        const std::size_t n = frames_.size();
        if (n < 3 || !frames_[n - 1].array || frames_[n - 2].array) return false;
        // The frames above the merged_by_type object: the top one, or the top and data.
        const std::size_t above = n - 2;
        if (frames_[0].array) return false;
        if (above == 1) return frames_[0].key == "merged_by_type";
        return above == 2 && frames_[0].key == "data" && !frames_[1].array &&
               frames_[1].key == "merged_by_type";
    }

    [[nodiscard]] bool InRowField() const {
        return rowDepth_ != 0 && frames_.size() == rowDepth_;
    }

    // Every value passes here before it is taken.
    bool Scalar() {
        if (AtTop()) {
            const std::string& field = frames_.back().key;
            if (field == "merged_by_type" || field == "total") sawResults = true;
        }
        return true;
    }

    bool Number(std::int64_t value) {
        Scalar();
        if (AtTop() && frames_.size() == 1 && frames_.back().key == "code") code = value;
        return true;
    }

    void TakeRow() {
        std::optional<std::string> link = ShareLinkOf(row_.url);
        if (!link) {
            ++droppedLinks;
            return;
        }
        SourceRow row;
        row.title = OneLine(row_.note);
        row.item = *link;
        row.shareLink = std::move(*link);
        row.code = Utf8ToCp936(OneLine(row_.password));
        row.cloud = CloudIdOfServerKey(row_.key);
        row.timeMs = TimeMsOfRfc3339(row_.datetime);
        row.origin = OneLine(row_.source);
        rows.push_back(std::move(row));
    }

    std::vector<Frame> frames_;
    std::size_t rowDepth_ = 0;  // frames_.size() inside the row being read; 0 outside rows
    RawRow row_;
};

SourceAnswer Failure(std::string words) {
    SourceAnswer answer;
    answer.error = std::move(words);
    return answer;
}

// What a 4xx or 5xx answer says.
std::string StatusWords(int status, const std::string& words) {
    std::string line = status >= 500 ? "服务器出错（" : "服务器拒绝了请求（";
    line += std::to_string(status) + "）";
    if (!words.empty()) line += "：" + ShortLine(words);
    return line;
}

}  // namespace

ParsedServerReply ParseServerReply(int httpStatus, std::string_view body, bool cutShort) {
    AnswerReader reader;
    Json::sax_parse(body.begin(), body.end(), &reader);
    ParsedServerReply reply;
    const std::string& serverWords = !reader.message.empty() ? reader.message : reader.errorWords;
    if (httpStatus == 401) {
        reply.authFailed = true;
        reply.authCode = ShortLine(reader.codeText, 64);
        reply.authWords = ShortLine(serverWords);
        reply.answer = Failure("需要登录");
        return reply;
    }
    if (httpStatus < 200 || httpStatus > 299) {
        reply.answer = Failure(StatusWords(httpStatus, serverWords));
        return reply;
    }
    if (!reader.rootIsObject) {
        const bool json = !reader.syntaxError;
        reply.answer = Failure(json ? "回答的格式不认识" : "回答不是 JSON");
        return reply;
    }
    if (reader.syntaxError && !cutShort) {
        reply.answer = Failure("回答不是 JSON");
        return reply;
    }
    if (reader.code && *reader.code != 0) {
        reply.answer = Failure(!serverWords.empty()
                                   ? ShortLine(serverWords)
                                   : "服务器出错（代码 " + std::to_string(*reader.code) + "）");
        return reply;
    }
    if (!reader.sawResults) {
        if (!reader.errorWords.empty()) reply.answer = Failure(ShortLine(reader.errorWords));
        else reply.answer = Failure(cutShort ? "回答不完整" : "回答的格式不认识");
        return reply;
    }
    SourceAnswer& answer = reply.answer;
    answer.ok = true;
    answer.rows = std::move(reader.rows);
    answer.droppedLinks = reader.droppedLinks;
    answer.cut = reader.rowLimit || cutShort;
    return reply;
}

SourceAnswer ParseServerAnswer(int httpStatus, std::string_view body, bool cutShort) {
    return ParseServerReply(httpStatus, body, cutShort).answer;
}

}  // namespace trevolin
