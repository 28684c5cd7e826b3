#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>

#include "common/data_dir.h"
#include "scale/decimal_number.h"
#include "scale/serial_port.h"

namespace brisko {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSendWait = std::chrono::milliseconds(500);

// COMn is the link of that exact name in the data folder's "com" folder when there is one (how
// USB adapters and test ports are named), else the n-th on-board serial port.
std::filesystem::path device_path(std::string_view name) {
    const auto link = data_dir() / "com" / std::string(name);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(link, error))) return link;
    const auto number =
        name.starts_with("COM") ? parse_decimal<std::uint32_t>(name.substr(3)) : std::nullopt;
    if (!number || *number == 0) return {};
    return "/dev/ttyS" + std::to_string(*number - 1);
}

PortOpenError open_error(int code) {
    switch (code) {
        case ENOENT:
            return {PortOpenError::Kind::missing, code};
        case EBUSY:
        case EWOULDBLOCK:
            return {PortOpenError::Kind::in_use, code};
        default:
            return {PortOpenError::Kind::other, code};
    }
}

std::optional<speed_t> speed_of(std::uint32_t baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        default:
            return std::nullopt;
    }
}

// Milliseconds left until the deadline, rounded up so that poll never wakes just before it.
int millis_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until the port is ready for `events` or the deadline comes; false on the deadline.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    while (true) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, millis_until(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return true;  // let the read or write report the failure
    }
}

// The far ends of pseudo-terminals, which serial bridges and simulators hand out as ports: the
// system's device numbers of the current kind (136 to 143) and of the old kind (3).
bool is_pseudo_terminal(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const auto kind = major(info.st_rdev);
    return kind == 3 || (kind >= 136 && kind <= 143);
}

int fd_of(const SerialPort& port) {
    return static_cast<int>(port.handle());
}

}  // namespace

void SerialPort::close() {
    if (handle_ < 0) return;
    const int fd = static_cast<int>(handle_);
    // The exclusive flag outlives our descriptor while another program still has the port open;
    // clearing it lets the next program (or the next reading) in. The lock goes with the
    // descriptor.
    if (exclusive_) ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    handle_ = -1;
    exclusive_ = false;
}

bool SerialPort::make_exclusive() {
    exclusive_ = ::ioctl(static_cast<int>(handle_), TIOCEXCL) == 0;
    return exclusive_;
}

std::variant<SerialPort, PortOpenError> open_com_port(std::string_view name) {
    const auto path = device_path(name);
    if (path.empty()) return open_error(ENOENT);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return open_error(errno);
    SerialPort port(fd);
    // The lock tells two programs apart in every case, and the system drops it with the process
    // however that ends. The exclusive flag also turns away programs that take no lock, except
    // those run by root, but only a real port loses it with its last close: a pseudo-terminal
    // keeps it as long as its other side is open, so a reading cut off by a killed process would
    // leave it shut to everyone. Locking first leaves the flag of a port that another program
    // holds alone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return open_error(errno);
    if (!is_pseudo_terminal(fd) && !port.make_exclusive()) return open_error(errno);
    return port;
}

std::optional<LineSetupError> apply_line_settings(SerialPort& port, const LineSettings& line) {
    termios tio{};
    if (::tcgetattr(fd_of(port), &tio) != 0) return LineSetupError::unreadable;

    const auto speed = speed_of(line.baud);
    if (!speed || (line.data_bits != 7 && line.data_bits != 8) ||
        (line.stop_bits != 1 && line.stop_bits != 2)) {
        return LineSetupError::refused;
    }

    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
    if (line.parity != Parity::none) tio.c_iflag |= INPCK;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= (line.data_bits == 7 ? CS7 : CS8) | CLOCAL | CREAD;
    if (line.parity == Parity::odd) tio.c_cflag |= PARENB | PARODD;
    if (line.parity == Parity::even) tio.c_cflag |= PARENB;
    if (line.stop_bits == 2) tio.c_cflag |= CSTOPB;
    // Reads return at once with what has arrived; the reading does its own waiting.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0) {
        return LineSetupError::refused;
    }
    if (::tcsetattr(fd_of(port), TCSANOW, &tio) != 0) return LineSetupError::refused;

    // Scales powered from DTR/RTS need them up; pseudo-terminals and some adapters have no
    // modem lines, which is no reason to give up.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_of(port), TIOCMBIS, &lines);
    return std::nullopt;
}

void discard_queued(SerialPort& port) {
    ::tcflush(fd_of(port), TCIOFLUSH);
}

bool send_bytes(SerialPort& port, std::string_view bytes) {
    const auto deadline = Clock::now() + kSendWait;
    while (!bytes.empty()) {
        if (!wait_for(fd_of(port), POLLOUT, deadline)) return false;
        const ssize_t sent = ::write(fd_of(port), bytes.data(), bytes.size());
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::optional<std::size_t> receive_some(SerialPort& port, std::span<char> buffer,
                                        Clock::time_point deadline) {
    while (wait_for(fd_of(port), POLLIN, deadline)) {
        const ssize_t got = ::read(fd_of(port), buffer.data(), buffer.size());
        if (got > 0) return static_cast<std::size_t>(got);
        // A terminal in raw mode reads 0 bytes only once it has hung up: nothing more can come.
        if (got == 0) return std::nullopt;
        if (errno != EINTR && errno != EAGAIN) return std::nullopt;
    }
    return 0;
}

}  // namespace brisko
