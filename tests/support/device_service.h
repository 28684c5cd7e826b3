#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisko::testing {

struct HttpResponse {
    int status = 0;    // 0 when no response arrived
    std::string head;  // status line and header lines as received, up to the blank line
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;

    // The first header of that name (ASCII case-insensitive), "" when there is none.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Sends `raw_request` on a new loopback connection, closes the sending side, and reads one
// response (Content-Length framed, or until the peer closes).
HttpResponse http_exchange(std::uint16_t port, std::string_view raw_request);

// Sends `raw_request`, closes the sending side and returns every byte received until the peer
// closes the connection.
std::string raw_exchange(std::uint16_t port, std::string_view raw_request);

// One HTTP/1.1 request with "Connection: close" and a Content-Length for a non-empty body.
HttpResponse http_request(std::uint16_t port, std::string_view method, std::string_view target,
                          const HeaderList& headers = {}, std::string_view body = {});

// The demo build's fixed maker's-service port, which free_port() never picks.
inline constexpr std::uint16_t kDemoMakerPort = 28780;

// A free loopback TCP port below the ephemeral range (bound once and released).
std::uint16_t free_port();

// build/bin/brisko-device-service on a free port, with a data folder of its own, for one test.
class DeviceServiceProcess {
  public:
    struct Options {
        std::string origin = "https://kassa.test";
        std::map<std::string, std::string> env;  // extra environment, e.g. CUPS_SERVER
        int open_files = 0;  // when set, the program's limit on open files (RLIMIT_NOFILE)
        // Without the administrator's right to open a terminal that another program made
        // exclusive (CAP_SYS_ADMIN), as a till user runs the program, also when tests run as root.
        bool without_admin_rights = false;
    };

    explicit DeviceServiceProcess(Options options);
    DeviceServiceProcess() : DeviceServiceProcess(Options{}) {}
    ~DeviceServiceProcess();  // stops the process and removes the data folder
    DeviceServiceProcess(const DeviceServiceProcess&) = delete;
    DeviceServiceProcess& operator=(const DeviceServiceProcess&) = delete;

    std::uint16_t port() const { return port_; }
    const std::string& origin() const { return origin_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }
    std::string log() const;  // the log.txt written so far
    pid_t pid() const { return pid_; }

    // Ends the process at once with SIGKILL, as a crash would, and waits until it is gone. The data
    // folder stays until this object goes.
    void kill_now();

    HttpResponse get(std::string_view target, const HeaderList& headers = {}) const {
        return http_request(port_, "GET", target, headers);
    }
    HttpResponse post(std::string_view target, std::string_view body,
                      const HeaderList& headers = {}) const {
        return http_request(port_, "POST", target, headers, body);
    }

  private:
    std::uint16_t port_ = 0;
    std::string origin_;
    std::filesystem::path data_dir_;
    pid_t pid_ = -1;
};

}  // namespace brisko::testing
