// What a port handle does the same way on every system; opening, reading and closing live in
// serial_posix.cpp and serial_win.cpp.

#include <utility>

#include "scale/serial_port.h"

namespace brisko {

SerialPort::SerialPort(SerialPort&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      exclusive_(std::exchange(other.exclusive_, false)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        exclusive_ = std::exchange(other.exclusive_, false);
    }
    return *this;
}

SerialPort::~SerialPort() {
    close();
}

}  // namespace brisko
