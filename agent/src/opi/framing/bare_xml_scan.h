#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace brisko {

// Finds the end of a message that arrived as bare XML, without a length header, one byte at a
// time: the message is complete at the end tag or empty element that closes its root. This is no
// XML parser: it only follows tags, quotes, comments, CDATA sections, declarations and processing
// instructions far enough to know where the root element ends.
class BareXmlScan {
  public:
    // Appends one byte to the message; true once the message is complete.
    bool feed(char byte);

    const std::string& message() const { return message_; }
    std::string take_message() { return std::move(message_); }

  private:
    enum class State {
        kText,       // between tags
        kAfterOpen,  // right after "<"
        kAfterBang,  // right after "<!"
        kUntilTail,  // inside <!…> or <?…?>, until the message ends with `terminator_`
        kTag,        // inside a start or end tag, until ">" outside quotes
    };

    bool tag_closed();

    std::string message_;
    State state_ = State::kText;
    std::string_view terminator_;
    bool end_tag_ = false;
    char quote_ = 0;
    // Signed: a stray end tag before the root takes it below zero, and the scan goes on.
    std::int64_t depth_ = 0;
};

}  // namespace brisko
