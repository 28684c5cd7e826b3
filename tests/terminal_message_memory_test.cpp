// Messages that declare an entity and refer to it in the attributes of many small elements, from
// the card-service side and on the device port: each is refused as a broken message, and the
// service (a process of its own, so that its memory can be read) stays small.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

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
    const auto started = service.post("/opi/betaal",
                                      json{{"terminalIp", "127.0.0.1"},
                                           {"poort", terminal.port()},
                                           {"toestelPoort", device_port},
                                           {"bedrag", "10"}}
                                          .dump(),
                                      origin);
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

}  // namespace
}  // namespace brisko::testing
