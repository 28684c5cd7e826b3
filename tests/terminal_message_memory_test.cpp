// Messages that declare an entity and refer to it in the attributes of many small elements, from
// the card-service side and on the device port, and messages whose document type copies a
// parameter entity into thousands of declared values: each is refused as a broken message, and
// the service (a process of its own, so that its memory can be read) stays small.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/device_service.h"
#include "support/terminal_peer.h"

namespace brisko::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

constexpr std::size_t kMessageBytes = 1 << 20;

// The peak resident memory of a process in bytes, from /proc.
std::size_t peak_memory(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
}

// A message of about 1 MiB: `root_open`, then copies of `element` up to the size, then
// `root_close`; the document type declares `entity` as `entity_bytes` letters.
std::string expanding_message(std::string_view root, std::string_view root_open,
                              std::string_view element, std::size_t entity_bytes) {
    std::string message = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE " +
                          std::string(root) + " [<!ENTITY e \"" + std::string(entity_bytes, 'x') +
                          "\">]>" + std::string(root_open);
    const std::string close = "</" + std::string(root) + ">";
    while (message.size() + element.size() + close.size() <= kMessageBytes) message += element;
    return message + close;
}

// Asks the service for a payment of 10 on the terminal's port; the device port listens from then.
HttpResponse start_payment(const DeviceServiceProcess& service, std::uint16_t terminal_port,
                           std::uint16_t device_port) {
    return service.post("/opi/betaal",
                        json{{"terminalIp", "127.0.0.1"},
                             {"poort", terminal_port},
                             {"toestelPoort", device_port},
                             {"bedrag", "10"}}
                            .dump(),
                        {{"Origin", service.origin()}});
}

TEST(TerminalMessageMemory, EntityExpansionIsRefusedOnBothRoads) {
    DeviceServiceProcess service;
    const HeaderList origin = {{"Origin", service.origin()}};
    const std::uint16_t device_port = free_port();
    TerminalPeer terminal([](PeerConnection& till, const std::string& request) {
        till.send_message(expanding_message(
            "CardServiceResponse",
            "<CardServiceResponse RequestType=\"CardPayment\" RequestID=\"" +
                attribute_in(request, "RequestID") + "\" OverallResult=\"Success\">",
            "<a b=\"&e;\"/>", 10'000));
    });
    const std::size_t before = peak_memory(service.pid());
    ASSERT_GT(before, 0u);

    // The card-service reply: the payment's outcome is open, as for any reply that does not read.
    const auto started = start_payment(service, terminal.port(), device_port);
    ASSERT_EQ(started.status, 200) << started.body;
    json record;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    do {
        std::this_thread::sleep_for(50ms);
        record = json::parse(service.get("/opi/status", origin).body, nullptr, false);
    } while (record.value("status", "") == "bezig" && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(record.value("status", ""), "onbekend");
    EXPECT_EQ(record.value("fout", ""),
              "Onverwacht antwoord van de pinterminal. Controleer op de terminal of de betaling "
              "gelukt is.");

    // The device request: ignored like any message that does not read, and the connection
    // answers the next one.
    PeerConnection device = connect_to(device_port);
    ASSERT_TRUE(device.is_open());
    device.send_message(expanding_message("DeviceRequest",
                                          "<DeviceRequest RequestType=\"Output\" RequestID=\"1\">",
                                          "<Output OutDeviceTarget=\"&e;\"/>", 1'000));
    device.send_message(
        "<DeviceRequest RequestType=\"Output\" RequestID=\"2\"><Output "
        "OutDeviceTarget=\"CashierDisplay\"/></DeviceRequest>");
    const auto answer = device.read_message();
    ASSERT_TRUE(answer.has_value());
    EXPECT_NE(answer->find("RequestID=\"2\""), std::string::npos) << answer->substr(0, 300);
    EXPECT_NE(service.log().find("[OPI] Onbekend bericht op toestelpoort genegeerd"),
              std::string::npos);

    // A few tens of MB at most; expanded, either message would take hundreds.
    const std::size_t after = peak_memory(service.pid());
    EXPECT_LT(after - before, std::size_t{100} << 20) << "grew from " << before << " to " << after;
}

// A DeviceRequest of about `bytes` whose document type declares, inside the parameter entity d,
// the parameter entity big of `big_bytes` letters and then as many values as fit, each a copy of
// big: parameter entities, or `general` ones. Read in full, the message declares hundreds of MB.
std::string copying_declarations(std::size_t bytes, std::size_t big_bytes, bool general) {
    std::string values = "<!ENTITY &#37; big '" + std::string(big_bytes, 'x') + "'>";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE DeviceRequest [";
    const std::string tail = "\">%d;]><DeviceRequest RequestType=\"Output\" RequestID=\"1\"/>";
    for (int i = 0; head.size() + values.size() + tail.size() < bytes; ++i) {
        values += general ? "<!ENTITY g" + std::to_string(i) + " '&#37;big;'>"
                          : "<!ENTITY &#37; p" + std::to_string(i) + " '&#37;big;'>";
    }
    return head + "<!ENTITY % d \"" + values + tail;
}

std::string display_request(std::string_view id) {
    return "<DeviceRequest RequestType=\"Output\" RequestID=\"" + std::string(id) +
           "\"><Output OutDeviceTarget=\"CashierDisplay\"/></DeviceRequest>";
}

TEST(TerminalMessageMemory, ParameterEntitiesAreCountedToo) {
    DeviceServiceProcess service;
    const std::uint16_t device_port = free_port();
    {
        // A payment starts the device-port listener.
        TerminalPeer terminal([](PeerConnection& till, const std::string& request) {
            till.send_message(card_response(request, "Success"));
        });
        const auto started = start_payment(service, terminal.port(), device_port);
        ASSERT_EQ(started.status, 200) << started.body;
    }
    const std::size_t before = peak_memory(service.pid());
    ASSERT_GT(before, 0u);

    // One message of 447 KB, then four connections with 300 KB each at the same time; every
    // connection answers its next request once its large message is done with.
    std::vector<PeerConnection> connections;
    connections.push_back(connect_to(device_port));
    connections.back().send_message(copying_declarations(447'000, 100'000, false));
    for (int i = 0; i < 4; ++i) {
        connections.push_back(connect_to(device_port));
        connections.back().send_message(copying_declarations(300'000, 30'000, true));
    }
    for (std::size_t i = 0; i < connections.size(); ++i) {
        ASSERT_TRUE(connections[i].is_open()) << i;
        const std::string id = "next" + std::to_string(i);
        connections[i].send_message(display_request(id));
        const auto answer = connections[i].read_message();
        ASSERT_TRUE(answer.has_value()) << i;
        EXPECT_NE(answer->find("RequestID=\"" + id + "\""), std::string::npos) << i;
    }
    const std::string log = service.log();
    std::size_t ignored = 0;
    for (std::size_t at = 0; (at = log.find("[OPI] Onbekend bericht op toestelpoort genegeerd",
                                            at)) != std::string::npos;
         ++at) {
        ++ignored;
    }
    EXPECT_EQ(ignored, connections.size());

    // Read in full, these messages took the service past a GB. The sanitizers keep shadow memory
    // and freed blocks beside every allocation: their builds get the room of the test above.
    const std::size_t bound = std::size_t{BRISKO_SANITIZED ? 100 : 20} << 20;
    const std::size_t after = peak_memory(service.pid());
    EXPECT_LT(after - before, bound) << "grew from " << before << " to " << after;
}

}  // namespace
}  // namespace brisko::testing
