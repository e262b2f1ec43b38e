#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevolin {

// A text in code page 936: one byte per ASCII character, two per Chinese
// character. It never holds a zero byte; the empty text stands for "absent" too.
using Text = std::string;

// A counted byte buffer; zero bytes allowed. Kept apart from Text so the two
// cannot be mixed up without saying so.
class Bytes {
public:
    Bytes() = default;
    explicit Bytes(std::string data) : data_(std::move(data)) {}
    Bytes(const void* data, std::size_t size)
        : data_(static_cast<const char*>(data), size) {}

    [[nodiscard]] std::size_t size() const { return data_.size(); }
    [[nodiscard]] bool empty() const { return data_.empty(); }
    [[nodiscard]] const char* data() const { return data_.data(); }
    [[nodiscard]] const std::string& str() const { return data_; }
    [[nodiscard]] std::string& str() { return data_; }
    [[nodiscard]] std::uint8_t at(std::size_t i) const {
        return static_cast<std::uint8_t>(data_[i]);
    }

    void append(const void* data, std::size_t size) {
        data_.append(static_cast<const char*>(data), size);
    }
    void append(const Bytes& more) { data_ += more.data_; }

    friend bool operator==(const Bytes&, const Bytes&) = default;

private:
    std::string data_;
};

// An ordered list of texts, counted from 1 like the positions in a text.
class TextList {
public:
    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    // Element i, 1 <= i <= Count().
    [[nodiscard]] const Text& Item(int i) const { return items_[static_cast<std::size_t>(i - 1)]; }
    void Append(Text text) { items_.push_back(std::move(text)); }
    [[nodiscard]] const std::vector<Text>& items() const& { return items_; }
    // A temporary list hands its texts over, so `for (x : SplitText(..).items())` is safe.
    [[nodiscard]] std::vector<Text> items() && { return std::move(items_); }

private:
    std::vector<Text> items_;
};

struct DateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

}  // namespace trevolin
