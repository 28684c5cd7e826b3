/*
 * Finds present COM ports by trying to open COM1 to COM32 in turn; a port counts when it opens, or
 * when the only refusal is that it is in use.
 */
#include "scale/com_port_list.h"

#include <variant>

#include "scale/serial_port.h"

namespace brisko {

namespace {

// Lower than the 64 that check_scale_query accepts.
constexpr int kHighestListedPort = 32;

bool port_exists(const std::string& name) {
    const auto opened = open_com_port(name);
    const auto* error = std::get_if<PortOpenError>(&opened);
    return error == nullptr || error->kind == PortOpenError::Kind::in_use;
}

}  // namespace

std::vector<std::string> list_com_ports() {
    std::vector<std::string> ports;
    for (int n = 1; n <= kHighestListedPort; ++n) {
        std::string name = "COM" + std::to_string(n);
        if (port_exists(name)) ports.push_back(std::move(name));
    }
    return ports;
}

}  // namespace brisko
