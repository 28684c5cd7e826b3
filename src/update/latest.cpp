/*
 * Reads the update manifest by feeding its bytes through a counting iterator into the JSON
 * library's event (SAX) parser, with LatestReader as the handler. The iterator and the reader
 * share one Position: the iterator moves it on with each byte taken, and the reader quotes it for
 * every rule broken, so a fault names the byte where it was found. The reader tracks nesting depth
 * and acts only at depth 1, mapping an object's keys or an array's indices onto the four fields;
 * anything deeper is passed over. Syntax faults arrive from the library through parse_error, and
 * the first failing event stops the parse and becomes the Failure.
 */
#include "update/latest.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>

namespace brisko {

namespace {

using json = nlohmann::json;

// The field names in array order; an index into this array is the field number used by seen_,
// pending_ and value().
constexpr std::array<std::string_view, 4> kFields = {"version", "url", "sha256", "notes"};
// Index of notes, and also the count of required fields, since the three fields before it are the
// required ones.
constexpr std::size_t kNotes = 3;
constexpr std::string_view kRecord = "struct Latest";

// Where the reader stands: the line and column of the last byte it has taken.
struct Position {
    std::size_t line = 1;
    // Zero until a byte is taken, so after reading the opening `{` the column is 1.
    std::size_t column = 0;

    std::string text() const {
        return "at line " + std::to_string(line) + " column " + std::to_string(column);
    }
};

// A byte iterator that moves the position along, so that the faults found by the record's rules
// (which the JSON reader does not see) can say where they are.
class CountingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator() = default;
    CountingIterator(const char* at, Position* position) : at_(at), position_(position) {}

    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        // A newline moves to the next line and resets the column, so the byte after it is column
        // 1.
        if (*at_ == '\n') {
            ++position_->line;
            position_->column = 0;
        } else {
            ++position_->column;
        }
        ++at_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    // Only the byte pointer is compared; the parser stops when the moving iterator equals the end
    // iterator.
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

  private:
    const char* at_ = nullptr;
    Position* position_ = nullptr;
};

std::string type_of(std::string_view what) {
    return "invalid type: " + std::string(what);
}

// Fills Latest from the events of the JSON reader; the first broken rule stops the read with
// its description.
class LatestReader : public nlohmann::json_sax<json> {
  public:
    explicit LatestReader(const Position& position) : position_(position) {}

    bool null() override { return value(Kind::null, "null", nullptr); }
    bool boolean(bool) override { return value(Kind::other, "boolean", nullptr); }
    // For a number the position is the byte after it, which the parser must take to see the number
    // end: in {"version":2, the error names column 13, the comma.
    bool number_integer(number_integer_t) override {
        return value(Kind::other, "integer", nullptr);
    }
    bool number_unsigned(number_unsigned_t) override {
        return value(Kind::other, "integer", nullptr);
    }
    bool number_float(number_float_t, const string_t&) override {
        return value(Kind::other, "floating point", nullptr);
    }
    bool binary(binary_t&) override { return value(Kind::other, "bytes", nullptr); }
    bool string(string_t& text) override { return value(Kind::string, "string", &text); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        // Keys inside nested values, such as those of an ignored field's object, are not checked
        // at all.
        if (depth_ != 1) return true;
        pending_ = field_index(name);
        // Unknown keys are not tracked in seen_, so they may repeat.
        if (pending_ == kSkipped) return true;
        if (seen_[pending_]) {
            return fail("duplicate field `" + std::string(kFields[pending_]) + "`");
        }
        seen_[pending_] = true;
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        // A description already recorded is kept, so the first fault wins.
        if (error_.empty()) {
            // "[json.exception.parse_error.101] parse error at line 1, column 4: …" without the
            // library's own tag.
            std::string text = e.what();
            if (const auto end = text.find("] ");
                text.starts_with('[') && end != std::string::npos) {
                text.erase(0, end + 2);
            }
            error_ = text;
        }
        return false;
    }

    const std::string& error() const { return error_; }
    const Latest& latest() const { return latest_; }

  private:
    enum class Kind { string, null, other };
    static constexpr std::size_t kSkipped = static_cast<std::size_t>(-1);

    static std::size_t field_index(std::string_view name) {
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            if (kFields[i] == name) return i;
        }
        return kSkipped;
    }

    bool fail(const std::string& description) {
        error_ = description + " " + position_.text();
        return false;
    }

    // The field that a value at depth 1 fills, or kSkipped; a fifth array element is refused.
    std::optional<std::size_t> field_for_value() {
        if (is_object_) return pending_;
        // Counted even past the end, so a fifth element leaves length_ at 5 for too_long's
        // message.
        const std::size_t index = length_++;
        if (index >= kFields.size()) return std::nullopt;
        return index;
    }

    bool too_long() {
        return fail("invalid length " + std::to_string(length_) + ", expected " +
                    std::string(kRecord) + " with 4 elements");
    }

    bool value(Kind kind, std::string_view type, string_t* text) {
        // A scalar at the top, such as the whole text "2.1.0", is not a record.
        if (depth_ == 0) return fail(type_of(type) + ", expected " + std::string(kRecord));
        // Values inside a nested array or object belong to an ignored field.
        if (depth_ > 1) return true;
        const auto field = field_for_value();
        if (!field) return too_long();
        if (*field == kSkipped) return true;
        if (kind == Kind::string) {
            // emplace() makes notes hold an empty string that the move then fills, so notes ""
            // stays distinct from no notes.
            std::string& slot = *field == 0   ? latest_.version
                                : *field == 1 ? latest_.url
                                : *field == 2 ? latest_.sha256
                                              : latest_.notes.emplace();
            slot = std::move(*text);
            return true;
        }
        // Null is accepted only for notes and clears it; for any other field it is a type error.
        if (kind == Kind::null && *field == kNotes) {
            latest_.notes.reset();
            return true;
        }
        const std::string_view wanted = *field == kNotes ? "a string or null" : "a string";
        return fail(type_of(type) + ", expected " + std::string(wanted));
    }

    bool open(bool object) {
        if (depth_ == 0) {
            // The top-level shape decides which completeness rule close() applies.
            is_object_ = object;
        } else if (depth_ == 1) {
            const auto field = field_for_value();
            if (!field) return too_long();
            // A nested value under an ignored key is let through and its contents skipped by
            // depth; under a known field it is a type error naming map or sequence.
            if (*field != kSkipped) {
                const std::string_view wanted = *field == kNotes ? "a string or null" : "a string";
                return fail(type_of(object ? "map" : "sequence") + ", expected " +
                            std::string(wanted));
            }
        }
        // Depth rises only after the checks, so a refused value is never entered.
        ++depth_;
        return true;
    }

    bool close() {
        // Only the close of the top value checks completeness; nested closes just leave a level.
        if (--depth_ != 0) return true;
        if (is_object_) {
            // Checked in field order, so the first missing one is named: {"version":"2","url":"u"}
            // gives missing field `sha256` at the closing brace, column 25.
            for (std::size_t i = 0; i < kNotes; ++i) {
                if (!seen_[i]) return fail("missing field `" + std::string(kFields[i]) + "`");
            }
            return true;
        }
        // Fewer than four elements are refused here; a fifth was already refused when it arrived.
        if (length_ != kFields.size()) {
            return fail("invalid length " + std::to_string(length_) + ", expected " +
                        std::string(kRecord) + " with 4 elements");
        }
        return true;
    }

    const Position& position_;
    std::string error_;
    Latest latest_;
    // Set per known field as its key arrives, so only object reads use it.
    std::array<bool, 4> seen_{};
    bool is_object_ = true;
    int depth_ = 0;
    // The field of the last depth-1 key, or kSkipped when that key is unknown.
    std::size_t pending_ = kSkipped;
    std::size_t length_ = 0;
};

}  // namespace

Expected<Latest> read_latest(std::string_view text) {
    // The JSON reader would skip a byte-order mark silently; a manifest has none.
    if (text.starts_with("\xEF\xBB\xBF")) return Failure{"expected value at line 1 column 1"};
    // The reader holds a reference to this Position and both iterators a pointer to it, so all
    // three see the same count.
    Position position;
    LatestReader reader(position);
    const CountingIterator begin(text.data(), &position);
    const CountingIterator end(text.data() + text.size(), &position);
    // sax_parse is strict here: any text other than white space after the value makes it fail.
    if (!json::sax_parse(begin, end, &reader)) return Failure{reader.error()};
    return reader.latest();
}

}  // namespace brisko
