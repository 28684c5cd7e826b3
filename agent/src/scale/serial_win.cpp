// COM ports on Windows: CreateFileW on "\\.\COMn", the line from the driver's DCB with our
// fields changed, reads that return at once with whatever has arrived.

#include <windows.h>

#include <thread>
#include <utility>

#include "common/wide_text.h"
#include "scale/serial_port.h"

namespace brisko {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollPause = std::chrono::milliseconds(20);
constexpr DWORD kWriteTimeoutMs = 500;

HANDLE handle_of(const SerialPort& port) {
    return reinterpret_cast<HANDLE>(port.handle());
}

PortOpenError open_error(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
            return {PortOpenError::Kind::missing, static_cast<int>(code)};
        case ERROR_ACCESS_DENIED:
            return {PortOpenError::Kind::in_use, static_cast<int>(code)};
        default:
            return {PortOpenError::Kind::other, static_cast<int>(code)};
    }
}

}  // namespace

void SerialPort::close() {
    if (handle_ == -1) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

// Opened without sharing, the port is ours alone already.
bool SerialPort::make_exclusive() {
    exclusive_ = true;
    return true;
}

std::variant<SerialPort, PortOpenError> open_com_port(std::string_view name) {
    const std::wstring path = L"\\\\.\\" + to_wide(name);
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return open_error(::GetLastError());
    return SerialPort(reinterpret_cast<std::intptr_t>(handle));
}

std::optional<LineSetupError> apply_line_settings(SerialPort& port, const LineSettings& line) {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    if (!::GetCommState(handle_of(port), &dcb)) return LineSetupError::unreadable;

    dcb.BaudRate = line.baud;
    dcb.ByteSize = line.data_bits;
    dcb.Parity = static_cast<BYTE>(line.parity);  // NOPARITY 0, ODDPARITY 1, EVENPARITY 2
    dcb.StopBits = line.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    // The whole flags word anew: binary, parity checking with parity, DTR and RTS raised, no
    // flow control of any kind and no other flag.
    dcb.fBinary = TRUE;
    dcb.fParity = line.parity != Parity::none ? TRUE : FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    dcb.fDummy2 = 0;
    if (!::SetCommState(handle_of(port), &dcb)) return LineSetupError::refused;

    // Reads return at once with what has arrived (possibly nothing); a write waits 500 ms at
    // most. Whether the driver took these is not looked at.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    ::SetCommTimeouts(handle_of(port), &timeouts);
    return std::nullopt;
}

void discard_queued(SerialPort& port) {
    ::PurgeComm(handle_of(port), PURGE_TXCLEAR | PURGE_RXCLEAR);
}

bool send_bytes(SerialPort& port, std::string_view bytes) {
    DWORD written = 0;
    // The count written is not looked at: the call's success is the answer.
    return ::WriteFile(handle_of(port), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                       nullptr) != 0;
}

std::optional<std::size_t> receive_some(SerialPort& port, std::span<char> buffer,
                                        Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        DWORD got = 0;
        if (!::ReadFile(handle_of(port), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                        nullptr)) {
            return std::nullopt;
        }
        if (got > 0) return got;
        std::this_thread::sleep_for(kPollPause);
    }
    return 0;
}

}  // namespace brisko
