/*
 * Helpers that speak HTTP to a loopback port over plain sockets, and that run
 * brisko-device-service as a child process. http_request builds the request text and hands it to
 * http_exchange. http_exchange sends it, half-closes the connection, reads through read_until
 * until a Content-Length framed response is complete, drops interim 100 responses and splits head
 * from body with parse_head. free_port picks a port below the kernel's ephemeral range.
 * DeviceServiceProcess forks the service on such a port with its own data folder, optionally under
 * Wine, and waits until the port accepts connections; its destructor terminates and reaps the
 * child and removes the folder.
 */
#include "support/device_service.h"

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/beast/core/string.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/file_io.h"

namespace brisko::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Returns a connected descriptor, or -1 after closing the socket so that none leaks.
int connect_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until `done` says the bytes are complete, the peer closes, or 15 s pass.
template <class Done>
std::string read_until(int fd, Done done) {
    // done is checked before each read, so bytes that are already complete stop the loop. poll
    // waits 200 ms at a time, so the deadline is checked again even when nothing arrives.
    std::string data;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    char buffer[65536];
    while (!done(data) && Clock::now() < deadline) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 200) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // recv returns 0 when the peer closes and a negative value on error; either way the bytes
        // so far are returned.
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

// Splits the head into the status and the header list.
void parse_head(HttpResponse& response) {
    // The status is the three characters after "HTTP/1.1 "; for example, "HTTP/1.1 404 Not Found"
    // gives 404. A status line shorter than 12 characters leaves it at 0.
    std::istringstream lines(response.head);
    std::string line;
    std::getline(lines, line);
    if (line.size() >= 12) response.status = std::stoi(line.substr(9, 3));
    while (std::getline(lines, line)) {
        // getline stops at the LF and leaves the CR of each CRLF, which is removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        // Only leading spaces are stripped from the value. The name is kept as received, which is
        // why header() compares without regard to case.
        value.erase(0, value.find_first_not_of(' '));
        response.headers.emplace_back(line.substr(0, colon), value);
    }
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (boost::beast::iequals(key, boost::beast::string_view(name.data(), name.size())))
            return value;
    }
    return {};
}

bool HttpResponse::has_header(std::string_view name) const {
    for (const auto& header : headers) {
        if (boost::beast::iequals(header.first,
                                  boost::beast::string_view(name.data(), name.size())))
            return true;
    }
    return false;
}

HttpResponse http_exchange(std::uint16_t port, std::string_view raw_request) {
    HttpResponse response;
    const int fd = connect_loopback(port);
    // On a failed connect, status stays 0.
    if (fd < 0) return response;
    ::send(fd, raw_request.data(), raw_request.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // Interim 100 responses are skipped: the final response follows them.
    std::size_t head_end = std::string::npos;
    // The predicate skips each head that starts with "HTTP/1.1 100" and finds the final one. For
    // example, a head ending at 40 with "Content-Length: 5" is complete at 49 bytes. Without that
    // header it returns false, so reading continues until the peer closes or 15 s pass.
    std::string data = read_until(fd, [&](const std::string& bytes) {
        std::size_t start = 0;
        for (;;) {
            head_end = bytes.find("\r\n\r\n", start);
            if (head_end == std::string::npos) return false;
            if (bytes.compare(start, 12, "HTTP/1.1 100") != 0) break;
            start = head_end + 4;
        }
        const std::string head = bytes.substr(start, head_end - start);
        const auto at = head.find("Content-Length: ");
        if (at == std::string::npos) return false;  // read until the peer closes
        const std::size_t length = std::stoul(head.substr(at + 16));
        return bytes.size() >= head_end + 4 + length;
    });
    while (data.starts_with("HTTP/1.1 100")) data.erase(0, data.find("\r\n\r\n") + 4);
    ::close(fd);
    const auto end = data.find("\r\n\r\n");
    if (end == std::string::npos) return response;
    // head keeps the CRLF of its last header line, and the body starts after the blank line.
    response.head = data.substr(0, end + 2);
    response.body = data.substr(end + 4);
    parse_head(response);
    return response;
}

std::string raw_exchange(std::uint16_t port, std::string_view raw_request) {
    const int fd = connect_loopback(port);
    if (fd < 0) return {};
    ::send(fd, raw_request.data(), raw_request.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // This predicate never reports completion, so reading continues until the peer closes or 15 s
    // pass.
    std::string data = read_until(fd, [](const std::string&) { return false; });
    ::close(fd);
    return data;
}

HttpResponse http_request(std::uint16_t port, std::string_view method, std::string_view target,
                          const HeaderList& headers, std::string_view body) {
    std::string request;
    // The caller's headers follow Host and Connection as given. A Content-Length is added only for
    // a non-empty body, so an empty POST carries none.
    request.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
    request.append("Host: 127.0.0.1\r\nConnection: close\r\n");
    for (const auto& [name, value] : headers) request.append(name + ": " + value + "\r\n");
    if (!body.empty()) request.append("Content-Length: " + std::to_string(body.size()) + "\r\n");
    request.append("\r\n").append(body);
    return http_exchange(port, request);
}

std::uint16_t free_port() {
    // Below the kernel's ephemeral range: a port the kernel hands out can be taken as the local
    // end of any outgoing connection on this machine between this check and the test's bind.
    int ephemeral_low = 32768;
    // Reads the first number of the range; when the file cannot be opened, 32768 stays.
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeral_low;
    // When the range starts above 11000, picks begin at 10000; for example, 32768 gives 10000 to
    // 32767. Otherwise they start at 1024.
    const int low = ephemeral_low > 11000 ? 10000 : 1024;
    std::random_device seed;
    std::uniform_int_distribution<int> pick(low, ephemeral_low - 1);
    // Each pick is bound once on loopback and released at once. After 1000 failed picks the
    // function throws.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto port = static_cast<std::uint16_t>(pick(seed));
        if (port == kDemoMakerPort) continue;  // the demo's and the end-to-end run's
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool bound =
            ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (bound) return port;
    }
    throw std::runtime_error("no free loopback port below the ephemeral range");
}

DeviceServiceProcess::DeviceServiceProcess(Options options) : origin_(options.origin) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brisko-service-XXXXXX").string();
    // mkdtemp fills in the X's and returns the same buffer. That path becomes the data folder,
    // which the child receives as BRISKO_DATA_DIR.
    data_dir_ = ::mkdtemp(pattern.data());
    port_ = free_port();
    // The Windows leg runs the same tests against brisko-device-service.exe under Wine.
    const char* windows_binary = std::getenv("BRISKO_TEST_WINDOWS_SERVICE");
    const char* wine = std::getenv("BRISKO_TEST_WINE");
    // Wine is used only when both variables are set; otherwise the native binary from
    // BRISKO_BIN_DIR runs.
    const bool under_wine = windows_binary != nullptr && wine != nullptr;
    const std::string binary =
        under_wine ? windows_binary : std::string(BRISKO_BIN_DIR) + "/brisko-device-service";
    const std::string port = std::to_string(port_);

    pid_ = ::fork();
    // In the child, environment, file limit and capability changes are made between fork and exec,
    // so they affect only the service.
    if (pid_ == 0) {
        ::setenv("BRISKO_DATA_DIR", data_dir_.c_str(), 1);
        for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
        if (options.open_files > 0) {
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            // Only the soft limit changes; the hard limit stays as read.
            limit.rlim_cur = static_cast<rlim_t>(options.open_files);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        // Root keeps after exec only the rights left in its bounding set; anyone else has not
        // got this one and cannot drop it, which changes nothing.
        if (options.without_admin_rights) ::prctl(PR_CAPBSET_DROP, CAP_SYS_ADMIN, 0, 0, 0);
        const std::string out = (data_dir_ / "stdout.txt").string();
        // The service's stdout goes to stdout.txt in the data folder, and stderr stays as
        // inherited.
        std::freopen(out.c_str(), "w", stdout);
        // execl returns only when it failed.
        if (under_wine) {
            ::execl(wine, wine, binary.c_str(), "--origin", origin_.c_str(), "--port", port.c_str(),
                    static_cast<char*>(nullptr));
        }
        ::execl(binary.c_str(), binary.c_str(), "--origin", origin_.c_str(), "--port", port.c_str(),
                static_cast<char*>(nullptr));
        // _Exit skips atexit handlers and stream flushing in the forked copy of the test process.
        // 127 is the usual code for a program that could not be run.
        std::_Exit(127);
    }
    // Wine takes a few seconds to bring a program up the first time in its prefix.
    const auto deadline = Clock::now() + std::chrono::seconds(under_wine ? 60 : 10);
    while (Clock::now() < deadline) {
        if (const int fd = connect_loopback(port_); fd >= 0) {
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("brisko-device-service did not start on port " + port);
}

// After SIGTERM it waits without a time limit for the child to end.
DeviceServiceProcess::~DeviceServiceProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    // The folder is removed even after kill_now, and errors are ignored.
    std::filesystem::remove_all(data_dir_, ignored);
}

void DeviceServiceProcess::kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Setting -1 keeps the destructor from signalling a pid that was already reaped.
    pid_ = -1;
}

std::string DeviceServiceProcess::log() const {
    // Reads log.txt from the data folder; the result is empty when the file is missing or
    // unreadable.
    return read_file(data_dir_ / "log.txt").value_or("");
}

}  // namespace brisko::testing
