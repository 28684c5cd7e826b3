#include "common/log_text.h"
#include "common/utf8.h"
#include "opi/framing/bare_xml_scan.h"
#include "opi/framing/frame.h"
#include "opi/framing/frame_header.h"
#include "opi/framing/length_error.h"

namespace brisko {

namespace {

// The peer closed inside a message: whatever came before, the message is cut short.
Failure cut_short(const std::string& error) {
    return Failure{error == "EOF" ? "unexpected EOF" : error};
}

// A message that began with "<": its bytes through the ">" that closes the root element.
Expected<std::string> read_bare_xml(FrameReader& reader) {
    BareXmlScan scan;
    for (;;) {
        auto byte = reader.read_full(1);
        if (!byte) return cut_short(byte.error());
        const bool complete = scan.feed((*byte)[0]);
        // The same bound as a header's: a root element still open after that many bytes is
        // refused, instead of letting a peer grow the message until the deadline. There is no
        // header to show, so the text names "geen" and counts the bytes read so far.
        if (scan.message().size() > MAX_MESSAGE_LENGTH) {
            return Failure{length_error_text(scan.message().size(), "geen", reader.buffered())};
        }
        if (complete) return scan.take_message();
    }
}

// A message behind a length header of the framing in force.
Expected<std::string> read_length_prefixed(OpiShared& opi, FrameReader& reader) {
    const std::string framing = current_framing(opi);
    auto header = reader.read_full(header_size(framing));
    if (!header) return Failure{header.error()};
    const std::uint32_t length = decode_header(framing, *header);
    if (length == 0 || length > MAX_MESSAGE_LENGTH) {
        return Failure{length_error_text(length, header_hex(*header), reader.buffered())};
    }
    auto body = reader.read_full(length);
    if (!body) return cut_short(body.error());
    return body;
}

}  // namespace

Expected<std::string> read_frame(OpiShared& opi, FrameReader& reader) {
    auto first = reader.peek();
    if (!first) return Failure{first.error()};
    auto message = *first == '<' ? read_bare_xml(reader) : read_length_prefixed(opi, reader);
    if (message) opi.log_callback("[OPI] <<< " + log_value(*message, kLogMessageChars));
    return message;
}

}  // namespace brisko
