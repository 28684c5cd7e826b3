#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace brisko {

enum class Parity : std::uint8_t { none = 0, odd = 1, even = 2 };

// How the line runs: no flow control of any kind, DTR and RTS raised.
struct LineSettings {
    std::uint32_t baud = 9600;
    std::uint8_t data_bits = 8;  // 7 or 8
    Parity parity = Parity::none;
    std::uint8_t stop_bits = 1;  // 1 or 2
};

// Why a COM port did not open. `code` is the system's own error number, for the texts.
struct PortOpenError {
    enum class Kind { missing, in_use, other };
    Kind kind;
    int code;
};

// Why line settings could not be put on a port.
enum class LineSetupError { unreadable, refused };

// A COM port opened for this process alone; closing it gives it back to other programs. It holds
// the system's handle of the port: a file descriptor, or a HANDLE on Windows.
class SerialPort {
  public:
    explicit SerialPort(std::intptr_t handle) : handle_(handle) {}
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort();

    std::intptr_t handle() const { return handle_; }

    // Turns away later opens of the terminal until this port closes; false when it cannot.
    bool make_exclusive();

  private:
    void close();

    std::intptr_t handle_ = -1;
    bool exclusive_ = false;  // the terminal's exclusive flag is ours to clear
};

// Opens the port named "COM" followed by a number, for reading and writing by us alone.
std::variant<SerialPort, PortOpenError> open_com_port(std::string_view name);

// Puts the line settings on the port in raw mode.
std::optional<LineSetupError> apply_line_settings(SerialPort& port, const LineSettings& line);

// Throws away whatever is still queued in either direction.
void discard_queued(SerialPort& port);

// Sends the bytes, waiting at most half a second for room; false when that failed.
bool send_bytes(SerialPort& port, std::string_view bytes);

// Reads what has arrived, up to buffer.size() bytes, waiting for something until the deadline.
// 0 when the deadline came first; nothing when the port failed or hung up.
std::optional<std::size_t> receive_some(SerialPort& port, std::span<char> buffer,
                                        std::chrono::steady_clock::time_point deadline);

}  // namespace brisko
