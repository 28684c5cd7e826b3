// Feeds bytes through a real socket into the frame reader and reads frames until it gives up.
// The first input byte picks the framing and the mode; the rest is what the terminal sends:
//   mode "stream": the bytes as they are, read frame after frame;
//   mode "round trip": the bytes are one message, sent with write_frame and read back.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "opi/framing/frame.h"
#include "opi/framing/frame_header.h"

namespace {

using brisko::FrameReader;
using brisko::UniqueFd;

constexpr const char* kFramings[] = {"len4", "len4le", "len2", "geen"};

void check(bool holds) {
    if (!holds) std::abort();
}

// Every failure of a stream that is complete and closed is one of these: it never waits.
bool expected_failure(const std::string& error) {
    return error == "EOF" || error == "unexpected EOF" ||
           error.starts_with("ongeldige berichtlengte ");
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65'536) return 0;
    const std::string framing = kFramings[data[0] % 4];
    const bool round_trip = (data[0] & 0x80) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    static brisko::OpiShared opi;  // no log callback: nothing is written anywhere
    opi.state.framing = framing;

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    UniqueFd peer(fds[0]);
    FrameReader reader{UniqueFd(fds[1])};
    reader.set_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(10));

    if (round_trip) {
        const auto header = brisko::encode_header(framing, bytes.size());
        // A header that begins with "<" is read as bare XML by design; "geen" sends no header.
        if (bytes.empty() || !header || header->empty() || (*header)[0] == '<') return 0;
        if (brisko::write_frame(opi, peer.get(), bytes)) return 0;
        const auto message = brisko::read_frame(opi, reader);
        check(message && *message == bytes);
        return 0;
    }

    if (!send_all(peer.get(), bytes)) return 0;
    ::shutdown(peer.get(), SHUT_WR);
    std::size_t taken = 0;
    for (;;) {
        const auto message = brisko::read_frame(opi, reader);
        if (!message) {
            check(expected_failure(message.error()));
            break;
        }
        check(!message->empty() && message->size() <= brisko::MAX_MESSAGE_LENGTH);
        taken += message->size();
        check(taken <= bytes.size());
    }
    return 0;
}
