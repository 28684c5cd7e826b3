#include "common/log_text.h"
#include "opi/framing/frame.h"
#include "opi/framing/frame_header.h"
#include "opi/os_error.h"

namespace brisko {

std::optional<std::string> write_frame(OpiShared& opi, NativeSocket connection,
                                       std::string_view message) {
    const std::string framing = current_framing(opi);
    // Logged before anything leaves, so the log shows the message also when the send fails.
    opi.log_callback("[OPI] >>> (" + framing + ") " + log_value(message, kLogMessageChars));

    auto header = encode_header(framing, message.size());
    if (!header) return header.error();
    std::string frame = std::move(*header);
    frame.append(message);

    std::string_view rest = frame;
    while (!rest.empty()) {
        // A terminal that hung up is an error text, not a SIGPIPE for the process.
        const std::ptrdiff_t n = send_to(connection, rest.data(), rest.size());
        if (n < 0) {
            const int error = last_socket_error();
            if (is_interrupted(error)) continue;
            return os_error_text(error);
        }
        if (n == 0) return "failed to write whole buffer";
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

}  // namespace brisko
