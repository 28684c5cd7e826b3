// The device port against peers that do not play fair: a page that moves the port back and forth,
// another host that floods it, and stale connections that take every place.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "opi/device/device_listener.h"
#include "opi/routes/payment_registry.h"
#include "support/opi_service.h"
#include "support/terminal_peer.h"

namespace brisko::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

std::string display_request(std::string_view id, std::string_view text = "Hallo") {
    return "<DeviceRequest RequestType=\"Output\" RequestID=\"" + std::string(id) +
           "\"><Output OutDeviceTarget=\"CashierDisplay\"><TextLine>" + std::string(text) +
           "</TextLine></Output></DeviceRequest>";
}

// True when the connection gets the answer to a display request.
bool answers(PeerConnection& connection, std::string_view id) {
    connection.send_message(display_request(id));
    const auto answer = connection.read_message();
    return answer && answer->find("RequestID=\"" + std::string(id) + "\"") != std::string::npos;
}

std::size_t count_containing(const std::vector<std::string>& lines, std::string_view part) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
        return l.find(part) != std::string::npos;
    }));
}

// Waits (bounded) until `count` lines containing `text` were logged.
bool eventually_logged(const OpiService& service, std::string_view text, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (count_containing(service.log().lines(), text) < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A terminal that takes the payment and answers it only when the test ends.
class HoldingTerminal {
  public:
    HoldingTerminal()
        : peer_([this](PeerConnection& connection, const std::string& request) {
              std::unique_lock lock(mutex_);
              released_.wait_for(lock, 60s, [this] { return done_; });
              connection.send_message(card_response(request, "Aborted"));
          }) {}
    ~HoldingTerminal() { release(); }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        released_.notify_all();
    }
    std::uint16_t port() const { return peer_.port(); }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool done_ = false;
    TerminalPeer peer_;
};

OpiTimings long_payment_timings() {
    OpiTimings timings = short_timings();
    timings.payment_reply = 60s;
    return timings;
}

json payment_body(std::uint16_t terminal_port, std::uint16_t device_port) {
    return {{"terminalIp", "127.0.0.1"},
            {"poort", terminal_port},
            {"toestelPoort", device_port},
            {"bedrag", "10"}};
}

// During a payment the page sends payment requests that move the device port back and forth
// between two ports: each is refused as a second payment, never because the port it returns to
// is still held by the listener that just left it, and a listener runs on the last port.
TEST(OpiDevicePort, SwitchingBackAndForthAlwaysFindsThePortFree) {
    OpiService service(long_payment_timings());
    // Threads that take a while to wind down once their work is done, as on a busy till.
    service.opi().start_thread = [](std::function<void()> body) {
        return start_detached_thread([body = std::move(body)] {
            body();
            std::this_thread::sleep_for(20ms);
        });
    };
    HoldingTerminal terminal;
    const std::uint16_t ports[] = {free_port(), free_port()};
    const auto started = service.post_json("/opi/betaal", payment_body(terminal.port(), ports[0]));
    ASSERT_EQ(started.status, 200);
    int refused_otherwise = 0;
    std::string first_refusal;
    for (int i = 1; i <= 100; ++i) {
        const auto reply =
            service.post_json("/opi/betaal", payment_body(terminal.port(), ports[i % 2]));
        if (reply.status != 409 && refused_otherwise++ == 0) first_refusal = reply.body;
    }
    EXPECT_EQ(refused_otherwise, 0) << first_refusal;
    const json info = body_json(service.get("/opi/info"));
    EXPECT_EQ(info["luistert"], true);
    EXPECT_EQ(info["toestelPoort"], ports[0]);
    PeerConnection device = connect_to(ports[0]);
    EXPECT_TRUE(answers(device, "1"));
    terminal.release();
    EXPECT_EQ(service.wait_until_finished(body_json(started)["id"])["status"], "afgebroken");
}

// Another host floods the device port: its refusals reach the log as a line for the first and a
// count now and then, so that the lines of payments stay in the log.
TEST(OpiDevicePort, AFloodOfForeignConnectionsLeavesAFewLines) {
    OpiService service;
    const std::uint16_t port = free_port();
    ASSERT_FALSE(ensure_device_listener(service.opi_shared(), port, "127.0.0.1"));
    for (int i = 0; i < 2000; ++i) {
        PeerConnection foreign = connect_from("127.0.0.2", port);
        ASSERT_TRUE(foreign.is_open()) << i;
        foreign.reset();
    }
    // Connections are taken in order: once the terminal's own is served, the flood was refused.
    PeerConnection terminal = connect_to(port);
    EXPECT_TRUE(answers(terminal, "1"));
    const auto lines = service.log().lines();
    EXPECT_EQ(count_containing(lines,
                               "[OPI] Verbinding geweigerd van 127.0.0.2 (verwacht "
                               "127.0.0.1)"),
              1u);
    EXPECT_LE(count_containing(lines, "geweigerd"), 3u);
}

// Refusals counted after the last line reach the log although nothing connects after them: when
// the count's time has come, and when the listener ends (here through a switch of port) before.
TEST(OpiDevicePort, CountedRefusalsAreLoggedWithoutAFurtherConnection) {
    struct Case {
        std::string name;
        std::chrono::milliseconds count_time;
        bool switch_port;
    };
    const Case cases[] = {{"time", 200ms, false}, {"switch", 60s, true}};
    const std::string count = "[OPI] Nog 2 verbindingen geweigerd sinds de vorige melding";
    for (const auto& c : cases) {
        OpiTimings timings = short_timings();
        timings.refusal_count = c.count_time;
        OpiService service(timings);
        const std::uint16_t port = free_port();
        ASSERT_FALSE(ensure_device_listener(service.opi_shared(), port, "127.0.0.1")) << c.name;
        for (int i = 0; i < 3; ++i) connect_from("127.0.0.2", port).reset();
        ASSERT_TRUE(eventually_logged(service, "Verbinding geweigerd van 127.0.0.2", 1)) << c.name;
        if (c.switch_port) {
            // Connections are taken in order: once the terminal's is open, both were counted.
            PeerConnection terminal = connect_to(port);
            ASSERT_TRUE(eventually_logged(service, "Toestelverbinding geopend door", 1));
            ASSERT_FALSE(ensure_device_listener(service.opi_shared(), free_port(), "127.0.0.1"));
        }
        ASSERT_TRUE(eventually_logged(service, count, 1)) << c.name;
        const auto lines = service.log().lines();
        const auto counted = std::find_if(lines.begin(), lines.end(), [&](const auto& line) {
            return line.find(count) != std::string::npos;
        });
        if (c.switch_port) {
            ASSERT_NE(counted + 1, lines.end());
            EXPECT_EQ(counted[1], "[OPI] Luisteraar gestopt: andere poort ingesteld");
        } else {
            EXPECT_EQ(count_containing(lines, "Luisteraar gestopt"), 0u);
        }
    }
}

// Eight connections from the terminal's address that only now and then send something ignored
// take every place: the terminal's next connection takes the place of the one idle longest, and
// its receipts and questions reach the payment.
TEST(OpiDevicePort, StaleConnectionsMakeRoomForTheTerminal) {
    OpiService service;
    const std::uint16_t port = free_port();
    ASSERT_FALSE(ensure_device_listener(service.opi_shared(), port, "127.0.0.1"));
    {
        const std::lock_guard lock(service.opi().mutex);
        begin_payment(service.opi().state, "1.00", "", "127.0.0.1:9");
    }
    std::vector<PeerConnection> stale;
    for (std::size_t i = 0; i < kMaxDeviceConnections; ++i) {
        stale.push_back(connect_to(port));
        stale.back().send_message("<Ping/>");
        ASSERT_TRUE(eventually_logged(service, "Onbekend bericht op toestelpoort", i + 1));
    }
    PeerConnection terminal = connect_to(port);
    EXPECT_TRUE(answers(terminal, "7"));
    EXPECT_EQ(body_json(service.get("/opi/status"))["bericht"], "Hallo");
    EXPECT_TRUE(
        service.log().contains("[OPI] Toestelverbinding van 127.0.0.1 gesloten: de langst "
                               "stille van 8 verbindingen maakt plaats voor een nieuwe"));
    EXPECT_TRUE(stale.front().closed_by_peer());
    EXPECT_TRUE(answers(stale[1], "8"));
    EXPECT_LE(service.opi().device_connections.count(), kMaxDeviceConnections);
}

}  // namespace
}  // namespace brisko::testing
