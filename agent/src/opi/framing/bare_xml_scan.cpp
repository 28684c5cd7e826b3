#include "opi/framing/bare_xml_scan.h"

namespace brisko {

bool BareXmlScan::feed(char byte) {
    message_ += byte;
    switch (state_) {
        case State::kText:
            if (byte == '<') state_ = State::kAfterOpen;
            return false;
        case State::kAfterOpen:
            // The byte after "<" only tells the kind of construct; it never opens a quote.
            if (byte == '!') {
                state_ = State::kAfterBang;
            } else if (byte == '?') {
                terminator_ = "?>";
                state_ = State::kUntilTail;
            } else {
                end_tag_ = byte == '/';
                quote_ = 0;
                state_ = State::kTag;
            }
            return false;
        case State::kAfterBang:
            terminator_ = byte == '[' ? "]]>" : byte == '-' ? "-->" : ">";
            // The opener's own bytes count towards the terminator: "<!>" ends here already.
            state_ = std::string_view(message_).ends_with(terminator_) ? State::kText
                                                                       : State::kUntilTail;
            return false;
        case State::kUntilTail:
            if (std::string_view(message_).ends_with(terminator_)) state_ = State::kText;
            return false;
        case State::kTag:
            if (quote_ != 0) {
                if (byte == quote_) quote_ = 0;
            } else if (byte == '"' || byte == '\'') {
                quote_ = byte;
            } else if (byte == '>') {
                state_ = State::kText;
                return tag_closed();
            }
            return false;
    }
    return false;
}

// A tag just ended with ">"; true when it closed the root element.
bool BareXmlScan::tag_closed() {
    if (end_tag_) return --depth_ == 0;
    const bool empty_element = message_[message_.size() - 2] == '/';
    if (empty_element) return depth_ == 0;
    ++depth_;
    return false;
}

}  // namespace brisko
