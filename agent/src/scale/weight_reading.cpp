/*
 * Asks the scale for its weight once: opens the named port, puts the line settings on it, empties
 * its queues, sends "W" and gathers bytes until they hold an STX and a CR or the window ends. Each
 * failure before the send returns a text for the reply and the log; after the send, whatever
 * arrived is returned, even nothing. The port closes when the SerialPort goes out of scope on
 * return.
 */
#include "scale/weight_reading.h"

#include <array>

#include "scale/serial_port.h"

namespace brisko {

namespace {

constexpr char kStx = 0x02;
constexpr char kCr = 0x0D;
constexpr std::string_view kWeighCommand = "W";
constexpr std::size_t kReadChunk = 64;

constexpr std::string_view kSettingsUnreadable = "instellingen van de poort niet leesbaar";
constexpr std::string_view kSettingsRefused = "poortinstellingen niet toegepast";
constexpr std::string_view kSendFailed = "verzenden naar de weegschaal mislukt";

std::string open_failure_text(const std::string& port, const PortOpenError& error) {
    switch (error.kind) {
        case PortOpenError::Kind::missing:
            return port + " bestaat niet";
        case PortOpenError::Kind::in_use:
            return port + " is in gebruik door een ander programma";
        case PortOpenError::Kind::other:
            break;
    }
    return port + " kan niet worden geopend (fout " + std::to_string(error.code) + ")";
}

// STX and CR may come in either order, so bytes "0D 02" also end the reading.
bool holds_answer(std::string_view bytes) {
    return bytes.find(kStx) != std::string_view::npos && bytes.find(kCr) != std::string_view::npos;
}

}  // namespace

std::variant<std::string, ReadingFailure> read_weight(const ScaleSettings& settings,
                                                      std::chrono::milliseconds answer_window) {
    auto opened = open_com_port(settings.port);
    if (const auto* error = std::get_if<PortOpenError>(&opened)) {
        return ReadingFailure{open_failure_text(settings.port, *error)};
    }
    auto& port = std::get<SerialPort>(opened);

    const LineSettings line{settings.baud, settings.data_bits, settings.parity, settings.stop_bits};
    if (const auto error = apply_line_settings(port, line)) {
        return ReadingFailure{std::string(*error == LineSetupError::unreadable ? kSettingsUnreadable
                                                                               : kSettingsRefused)};
    }
    // Bytes left from an earlier answer are thrown away so they are not taken as this one's.
    discard_queued(port);
    if (!send_bytes(port, kWeighCommand)) return ReadingFailure{std::string(kSendFailed)};

    const auto deadline = std::chrono::steady_clock::now() + answer_window;
    std::string received;
    std::array<char, kReadChunk> chunk{};
    while (std::chrono::steady_clock::now() < deadline) {
        const auto got = receive_some(port, chunk, deadline);
        // A failed or hung-up port ends the reading with the bytes gathered so far.
        if (!got) break;
        received.append(chunk.data(), *got);
        if (holds_answer(received)) break;
    }
    return received;
}

}  // namespace brisko
