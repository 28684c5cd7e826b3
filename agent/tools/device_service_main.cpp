// Runs the device service alone in the foreground until it is stopped (SIGINT or SIGTERM, or
// Ctrl+C on Windows).
// Tests, benchmarks and the demo use it; the shell starts the same service through the library.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/log_callback.h"
#include "http/server.h"
#include "opi/opi_shared.h"
#include "stop_request.h"

namespace {

constexpr const char* kUsage = "gebruik: brisko-device-service --origin ORIGIN [--port POORT]\n";

struct Arguments {
    std::string origin;
    std::uint16_t port = brisko::PRINT_SERVER_PORT;
};

// Decimal digits only, 1 to 65535; the value is checked before each digit is added, so it stops
// below 655360 and cannot overflow: "70000" ends as 70000 and the last check refuses it.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 65535) return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (text.empty() || value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<Arguments> parse_arguments(int argc, char** argv) {
    Arguments arguments;
    bool have_origin = false;
    // Arguments come as name and value pairs; a later pair with the same name wins.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        if (name == "--origin") {
            arguments.origin = argv[i + 1];
            have_origin = true;
        } else if (name == "--port") {
            const auto port = parse_port(argv[i + 1]);
            if (!port) return std::nullopt;
            arguments.port = *port;
        } else {
            return std::nullopt;
        }
    }
    // An even argc means a name was left without a value, e.g. "--origin" alone gives argc 2.
    if (argc % 2 == 0 || !have_origin) return std::nullopt;
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = parse_arguments(argc, argv);
    if (!arguments) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Stop requests are held before the server starts, since hold_stop_requests must run before
    // any thread starts.
    brisko::hold_stop_requests();

    const brisko::LogCallback log = brisko::log_to_file();
    brisko::AgentHandle handle{arguments->origin, log, brisko::create_opi_shared(log)};
    brisko::ServerOptions options;
    options.port = arguments->port;
    brisko::start_print_server(std::move(handle), options);
    std::printf(
        "Brisko POS apparaatdienst luistert op http://127.0.0.1:%u (toegestane origin: %s)\n",
        static_cast<unsigned>(arguments->port), arguments->origin.c_str());
    // Flushed so the line leaves at once even when stdout is a pipe and fully buffered.
    std::fflush(stdout);

    // The main thread blocks here until SIGINT, SIGTERM or a console event; returning 0 then ends
    // the process.
    brisko::wait_for_stop_request();
    return 0;
}
