#include "common/json_record.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace brisko {

namespace {

using json = nlohmann::json;

// Collects the known text fields of a top-level object or array; any rule broken stops the parse.
class RecordReader : public nlohmann::json_sax<json> {
  public:
    explicit RecordReader(const StringRecordShape& shape)
        : shape_(shape), values_(shape.keys.size()), seen_(shape.keys.size(), false) {}

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }

    bool string(string_t& value) override {
        if (depth_ != 1) return depth_ > 1;
        const auto field = field_for_value();
        if (field == kRefused) return false;
        if (field != kSkipped) values_[field] = std::move(value);
        return true;
    }

    bool start_object(std::size_t) override { return open(Kind::kObject); }
    bool start_array(std::size_t) override { return open(Kind::kArray); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (depth_ != 1) return true;
        const auto it = std::find(shape_.keys.begin(), shape_.keys.end(), name);
        pending_key_ =
            it == shape_.keys.end() ? kSkipped : static_cast<std::size_t>(it - shape_.keys.begin());
        if (pending_key_ != kSkipped) {
            if (seen_[pending_key_]) return false;
            seen_[pending_key_] = true;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    std::optional<std::vector<std::string>> result() const {
        const std::size_t present =
            top_ == Kind::kArray
                ? array_length_
                : static_cast<std::size_t>(std::count(seen_.begin(), seen_.end(), true));
        if (!shape_.missing_allowed && present != shape_.keys.size()) return std::nullopt;
        return values_;
    }

  private:
    enum class Kind { kNone, kObject, kArray };
    static constexpr std::size_t kSkipped = static_cast<std::size_t>(-1);
    static constexpr std::size_t kRefused = static_cast<std::size_t>(-2);

    // The field that the value now at depth 1 fills, or whether it is skipped or refused.
    std::size_t field_for_value() {
        if (top_ == Kind::kObject) return pending_key_;
        const std::size_t index = array_length_++;
        return index < shape_.keys.size() ? index : kRefused;
    }

    bool scalar() {
        if (depth_ == 0) return false;  // the top level must be an object or an array
        if (depth_ > 1) return true;
        // Only text may fill a field; other values may only stand under unknown keys.
        return field_for_value() == kSkipped;
    }

    bool open(Kind kind) {
        if (depth_ == 0) {
            top_ = kind;
        } else if (depth_ == 1 && field_for_value() != kSkipped) {
            return false;
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    const StringRecordShape& shape_;
    std::vector<std::string> values_;
    std::vector<bool> seen_;
    Kind top_ = Kind::kNone;
    int depth_ = 0;
    std::size_t pending_key_ = kSkipped;
    std::size_t array_length_ = 0;
};

}  // namespace

std::optional<std::vector<std::string>> read_string_record(std::string_view text,
                                                           const StringRecordShape& shape) {
    // The JSON reader would skip a byte-order mark; the files and requests we read never have one.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    RecordReader reader(shape);
    if (!json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
    return reader.result();
}

}  // namespace brisko
