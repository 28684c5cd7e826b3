#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "http/unique_fd.h"
#include "opi/opi_shared.h"

namespace brisko {

// The largest (and, from 1, the admissible) length of a received message; the bare-XML scan is
// bounded by it too.
inline constexpr std::size_t MAX_MESSAGE_LENGTH = 1'048'576;

// How much of a message the log shows, on one line: an ordinary message whole, a huge one cut so
// that a terminal cannot rotate the log away.
inline constexpr std::size_t kLogMessageChars = 4000;

// The framing in force, copied under the lock: every frame looks it up anew.
std::string current_framing(OpiShared& opi);

// The text under which a receive error is reported: "i/o timeout" for an expired receive time-out
// (or a socket that would block), else the system's text with its code.
std::string io_error_text(int error_code);

// The receiving side of one TCP connection, with its 8,192-byte buffer. Bytes that arrive after
// one message stay for the next read. Releasing the reader closes the connection.
class FrameReader {
  public:
    static constexpr std::size_t kBufferSize = 8192;

    explicit FrameReader(UniqueFd connection);

    void set_deadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
    int fd() const { return connection_.get(); }

    // Exactly `count` bytes before the deadline, or "i/o timeout", "EOF", "unexpected EOF" or the
    // system's text.
    Expected<std::string> read_full(std::size_t count);

    // The next byte, left unconsumed; receives first when nothing is buffered. "EOF" when the peer
    // closed the connection before it.
    Expected<char> peek();

    // The bytes received and not yet consumed.
    std::string_view buffered() const {
        return {buffer_.data() + read_pos_, fill_end_ - read_pos_};
    }

  private:
    // The time left before the deadline, in whole milliseconds rounded up; none once it passed.
    std::optional<std::chrono::milliseconds> time_left() const;

    // One receive of at most `capacity` bytes before the deadline, the receive time-out armed from
    // the time left: the byte count (0 when the peer closed) or the error's text.
    Expected<std::size_t> receive(char* destination, std::size_t capacity);

    UniqueFd connection_;
    std::vector<char> buffer_;
    std::size_t read_pos_ = 0;
    std::size_t fill_end_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

// Sends one message with the framing in force, logging it first ("[OPI] >>> (framing) xml").
// The caller sets the connection's send time-out. Nothing on success, else the error text.
std::optional<std::string> write_frame(OpiShared& opi, NativeSocket connection,
                                       std::string_view message);

// Receives one message (without its header) before the reader's deadline, logging it
// ("[OPI] <<< xml"); a message that begins with "<" is read as bare XML whatever the framing.
Expected<std::string> read_frame(OpiShared& opi, FrameReader& reader);

}  // namespace brisko
