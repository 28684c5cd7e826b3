// The payment-terminal link under bursts, floods and a system that refuses new threads: it stays
// up, stays bounded, and turns what it cannot do into the error of that one request.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "opi/device/device_listener.h"
#include "opi/exchange/payment_exchange.h"
#include "opi/routes/payment_bounds.h"
#include "support/opi_service.h"
#include "support/terminal_peer.h"

namespace brisko::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Lowers this process's limit of open files for one test, as a small desktop limit would.
class FileLimit {
  public:
    explicit FileLimit(rlim_t files) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = files;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;

  private:
    rlimit saved_{};
};

json payment_body(std::uint16_t terminal_port, std::uint16_t device_port) {
    return {{"terminalIp", "127.0.0.1"},
            {"poort", terminal_port},
            {"toestelPoort", device_port},
            {"bedrag", "10"},
            {"referentie", "R1"}};
}

std::string device_request(std::string_view inner) {
    return "<DeviceRequest RequestType=\"Output\" RequestID=\"1\">" + std::string(inner) +
           "</DeviceRequest>";
}

std::size_t count_containing(const std::vector<std::string>& texts, std::string_view part) {
    return static_cast<std::size_t>(std::count_if(texts.begin(), texts.end(), [&](const auto& t) {
        return t.find(part) != std::string::npos;
    }));
}

template <class Ready>
bool eventually(Ready ready, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A terminal that takes the payment and the abort requests and says nothing until the test lets
// it answer them.
class SilentTerminal {
  public:
    SilentTerminal()
        : peer_([this](PeerConnection& connection, const std::string& request) {
              if (request.find("AbortRequest") != std::string::npos) {
                  eventually([this] { return answer_aborts_.load(); }, 30s);
                  connection.send_message(
                      "<CardServiceResponse RequestType=\"AbortRequest\" "
                      "OverallResult=\"Success\"/>");
                  return;
              }
              eventually([this] { return answer_payment_.load(); }, 30s);
              connection.send_message(card_response(request, "Aborted"));
          }) {}
    ~SilentTerminal() { answer(); }

    std::uint16_t port() const { return peer_.port(); }
    std::size_t aborts() const { return count_containing(peer_.requests(), "AbortRequest"); }
    void answer_aborts() { answer_aborts_ = true; }
    void answer() {
        answer_aborts_ = true;
        answer_payment_ = true;
    }

  private:
    std::atomic<bool> answer_aborts_{false};
    std::atomic<bool> answer_payment_{false};
    TerminalPeer peer_;
};

OpiTimings burst_timings() {
    OpiTimings timings = short_timings();
    timings.payment_reply = 30s;
    timings.abort_reply = 30s;
    return timings;
}

// 300 abort requests during one payment, under a small limit of open files: each is answered as
// usual, one abort exchange reaches the terminal, and the service still answers afterwards. Once
// that exchange has ended, the next abort request starts a new one.
TEST(OpiLimits, AbortBurstRunsOneAbortExchange) {
    OpiService service(burst_timings());
    SilentTerminal terminal;
    const auto started =
        service.post_json("/opi/betaal", payment_body(terminal.port(), free_port()));
    ASSERT_EQ(started.status, 200) << started.body;
    const std::string id = body_json(started)["id"];
    {
        const FileLimit limit(160);
        for (int i = 0; i < 300; ++i) {
            const auto reply = service.post("/opi/afbreken", "");
            ASSERT_EQ(reply.status, 200) << "request " << i;
            ASSERT_EQ(reply.body, "{\"ok\":true}\n");
        }
        EXPECT_TRUE(eventually([&] { return terminal.aborts() == 1; }));
    }
    EXPECT_EQ(terminal.aborts(), 1u);
    terminal.answer_aborts();
    EXPECT_TRUE(service.log().wait_for("[OPI] Antwoord op afbreekverzoek: Success"));
    EXPECT_EQ(body_json(service.get("/opi/status"))["afbrekenGevraagd"], true);

    EXPECT_EQ(service.post("/opi/afbreken", "").status, 200);
    EXPECT_TRUE(eventually([&] { return terminal.aborts() == 2; }));
    terminal.answer();
    EXPECT_EQ(service.wait_until_finished(id)["status"], "afgebroken");
}

// A terminal that answers each payment once its abort arrived (or once told to) and holds every
// AbortRequest unanswered until the test lets go.
class AbortHoldingTerminal {
  public:
    AbortHoldingTerminal()
        : peer_([this](PeerConnection& connection, const std::string& request) {
              const std::string id = attribute_in(request, "RequestID");
              if (request.find("AbortRequest") != std::string::npos) {
                  {
                      const std::lock_guard lock(mutex_);
                      aborted_.push_back(id);
                  }
                  changed_.notify_all();
                  wait([this] { return release_; });
                  connection.send_message(card_response(request, "Success"));
                  return;
              }
              wait([&] { return answer_payments_ || aborted(id); });
              connection.send_message(card_response(request, "Aborted"));
          }) {}
    ~AbortHoldingTerminal() {
        answer_payments(true);
        release();
    }

    std::uint16_t port() const { return peer_.port(); }
    std::size_t aborts() {
        const std::lock_guard lock(mutex_);
        return aborted_.size();
    }
    void answer_payments(bool on) {
        set([this, on] { answer_payments_ = on; });
    }
    void release() {
        set([this] { release_ = true; });
    }

  private:
    template <class Change>
    void set(Change change) {
        {
            const std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }
    template <class Ready>
    void wait(Ready ready) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 60s, ready);
    }
    bool aborted(const std::string& id) const {
        return std::find(aborted_.begin(), aborted_.end(), id) != aborted_.end();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> aborted_;
    bool answer_payments_ = false;
    bool release_ = false;
    TerminalPeer peer_;
};

// Payment after payment, each aborted at once, against a terminal that holds every abort: only a
// few abort exchanges run at once in the whole process; the next abort is answered as when no
// thread can start, and once the held ones end, aborting works again.
TEST(OpiLimits, AbortExchangesAreBoundedForTheWholeProcess) {
    OpiService service(burst_timings());
    AbortHoldingTerminal terminal;
    const std::uint16_t device_port = free_port();
    const auto cycle = [&] {
        const auto started =
            service.post_json("/opi/betaal", payment_body(terminal.port(), device_port));
        EXPECT_EQ(started.status, 200) << started.body;
        const std::string id = body_json(started)["id"];
        const auto aborted = service.post("/opi/afbreken", "");
        return std::pair{id, aborted};
    };
    for (int i = 0; i < kMaxAbortExchanges; ++i) {
        const auto [id, aborted] = cycle();
        ASSERT_EQ(aborted.status, 200) << aborted.body;
        EXPECT_EQ(service.wait_until_finished(id)["status"], "afgebroken");
    }
    EXPECT_EQ(terminal.aborts(), static_cast<std::size_t>(kMaxAbortExchanges));

    const auto [id, refused] = cycle();
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(body_json(refused)["error"],
              "Afbreken kon niet starten: het programma kan nu geen nieuwe taak beginnen. Probeer "
              "het over enkele ogenblikken opnieuw.");
    EXPECT_TRUE(service.log().contains("[OPI] Afbreekverzoek voor betaling " + id +
                                       " kon niet starten: geen nieuwe taak mogelijk"));
    EXPECT_EQ(body_json(service.get("/opi/status"))["afbrekenGevraagd"], true);
    terminal.answer_payments(true);
    EXPECT_EQ(service.wait_until_finished(id)["status"], "afgebroken");
    terminal.answer_payments(false);
    EXPECT_EQ(terminal.aborts(), static_cast<std::size_t>(kMaxAbortExchanges));

    terminal.release();
    EXPECT_TRUE(eventually([&] {
        return count_containing(service.log().lines(), "[OPI] Antwoord op afbreekverzoek") ==
               static_cast<std::size_t>(kMaxAbortExchanges);
    }));
    const auto [again, accepted] = cycle();
    EXPECT_EQ(accepted.status, 200) << accepted.body;
    EXPECT_EQ(service.wait_until_finished(again)["status"], "afgebroken");
    EXPECT_TRUE(eventually([&] {
        return count_containing(service.log().lines(), "[OPI] Antwoord op afbreekverzoek") ==
               static_cast<std::size_t>(kMaxAbortExchanges) + 1;
    }));
}

// 150 idle connections to the device port under a small limit of open files: at most 8 are
// served at once, newcomers taking the places of the ones idle longest (which are closed), and
// the port serves on.
TEST(OpiLimits, DevicePortFloodIsBoundedAndThePortLivesOn) {
    OpiService service;
    const std::uint16_t port = free_port();
    ASSERT_EQ(ensure_device_listener(service.opi_shared(), port, "127.0.0.1"), std::nullopt);
    const auto served = [&] {
        PeerConnection device = connect_to(port);
        device.send_message(device_request("<Output OutDeviceTarget=\"CashierDisplay\"/>"));
        const auto answer = device.read_message();
        return answer && answer->find("OverallResult=\"Success\"") != std::string::npos;
    };
    {
        const FileLimit limit(256);
        std::vector<PeerConnection> flood;
        for (int i = 0; i < 150; ++i) {
            flood.push_back(connect_to(port));
            EXPECT_LE(service.opi().device_connections.count(), kMaxDeviceConnections);
        }
        // Connections are taken in order: once a later one is served, the flood has been seen.
        EXPECT_TRUE(eventually(served));
        EXPECT_LE(service.opi().device_connections.count(), kMaxDeviceConnections);
        EXPECT_TRUE(service.log().contains("verbindingen maakt plaats voor een nieuwe"));
    }
    EXPECT_FALSE(service.log().contains("Luisteraar gestopt"));
    EXPECT_TRUE(eventually([&] { return service.opi().device_connections.count() == 0; }));
    EXPECT_TRUE(served());
}

// Every file in use when a terminal connects: the listener logs that, waits, and goes on
// serving the port once files are free again, instead of ending. The fault, or nothing.
std::string shortage_of_files_scenario() {
    OpiService service;
    const std::uint16_t port = free_port();
    if (ensure_device_listener(service.opi_shared(), port, "127.0.0.1")) return "no listener";
    // The lowest free descriptor goes to our end of the connection; the listener's accept then
    // finds none below the limit. A thread waiting in accept holds the descriptor its next
    // connection will get, so until both listeners of the service wait there, ours may find none
    // free: then try again.
    bool connected = false;
    for (int attempt = 0; attempt < 100 && !connected; ++attempt) {
        const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowest_free < 0) return "no descriptor free";
        ::close(lowest_free);
        const FileLimit limit(static_cast<rlim_t>(lowest_free) + 1);
        const PeerConnection starved = connect_to(port);
        if (!starved.is_open()) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        connected = true;
        if (!service.log().wait_for("[OPI] Toestelpoort neemt tijdelijk geen verbindingen aan: ")) {
            return "no shortage logged";
        }
    }
    if (!connected) return "the test's own connection failed";
    if (service.log().contains("Luisteraar gestopt")) return "the listener ended";
    PeerConnection device = connect_to(port);
    device.send_message(device_request("<Output OutDeviceTarget=\"CashierDisplay\"/>"));
    const auto answer = device.read_message();
    if (!answer) {
        std::string log;
        for (const std::string& line : service.log().lines()) log += "\n" + line;
        return "no answer after the shortage; log:" + log;
    }
    if (answer->find("OverallResult=\"Success\"") == std::string::npos) return "answer: " + *answer;
    return "";
}

TEST(OpiLimits, DeviceListenerWaitsOutAShortageOfFiles) {
    // A process of its own: the limit counts every descriptor of the process, and threads of
    // earlier tests (a listener still taking late connections of a flood) open and close them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string fault = shortage_of_files_scenario();
            std::fputs(fault.c_str(), stderr);
            std::_Exit(fault.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The system refuses new threads: the request or connection that needed one fails on its own,
// with a clear text and a log line, and nothing is left half done once threads come back.
TEST(OpiLimits, ThreadThatCannotStartFailsOnlyItsRequest) {
    OpiService service(burst_timings());
    auto refuse = std::make_shared<std::atomic<bool>>(false);
    service.opi().start_thread = [refuse](std::function<void()> body) {
        return !refuse->load() && start_detached_thread(std::move(body));
    };
    SilentTerminal terminal;
    const std::uint16_t device_port = free_port();

    // The device-port listener.
    refuse->store(true);
    const auto no_listener =
        service.post_json("/opi/betaal", payment_body(terminal.port(), device_port));
    EXPECT_EQ(no_listener.status, 500);
    EXPECT_EQ(body_json(no_listener)["error"], "kon niet luisteren op toestelpoort " +
                                                   std::to_string(device_port) +
                                                   ": geen nieuwe taak mogelijk");
    EXPECT_EQ(body_json(service.get("/opi/info"))["luistert"], false);

    // The payment thread: the payment ends as failed instead of blocking the next one.
    refuse->store(false);
    ASSERT_EQ(ensure_device_listener(service.opi_shared(), device_port, "127.0.0.1"), std::nullopt);
    refuse->store(true);
    const auto no_payment =
        service.post_json("/opi/betaal", payment_body(terminal.port(), device_port));
    EXPECT_EQ(no_payment.status, 503);
    const std::string not_started =
        "De betaling kon niet starten: het programma kan nu geen nieuwe taak beginnen. Probeer "
        "het over enkele ogenblikken opnieuw.";
    EXPECT_EQ(body_json(no_payment)["error"], not_started);
    const json failed = body_json(service.get("/opi/status"));
    EXPECT_EQ(failed["status"], "mislukt");
    EXPECT_EQ(failed["fout"], not_started);
    EXPECT_TRUE(service.log().contains("[OPI] Betaling " + failed["id"].get<std::string>() +
                                       " kon niet starten: geen nieuwe taak mogelijk"));

    // The abort thread: refused once, and the next abort request starts its exchange.
    refuse->store(false);
    const auto started =
        service.post_json("/opi/betaal", payment_body(terminal.port(), device_port));
    ASSERT_EQ(started.status, 200) << started.body;
    refuse->store(true);
    const auto no_abort = service.post("/opi/afbreken", "");
    EXPECT_EQ(no_abort.status, 503);
    EXPECT_EQ(body_json(no_abort)["error"],
              "Afbreken kon niet starten: het programma kan nu geen nieuwe taak beginnen. Probeer "
              "het over enkele ogenblikken opnieuw.");
    refuse->store(false);
    EXPECT_EQ(service.post("/opi/afbreken", "").status, 200);
    EXPECT_TRUE(eventually([&] { return terminal.aborts() == 1; }));

    // A device-port connection: closed, its place given back.
    refuse->store(true);
    PeerConnection refused = connect_to(device_port);
    EXPECT_TRUE(service.log().wait_for("gesloten: geen nieuwe taak mogelijk"));
    EXPECT_EQ(refused.read_message(), std::nullopt);
    EXPECT_EQ(service.opi().device_connections.count(), 0u);
    refuse->store(false);
    PeerConnection served = connect_to(device_port);
    served.send_message(device_request("<Output OutDeviceTarget=\"Printer\"/>"));
    EXPECT_TRUE(served.read_message().has_value());

    terminal.answer();
    EXPECT_EQ(service.wait_until_finished(body_json(started)["id"])["status"], "afgebroken");
}

// A terminal that prints without end: every output is acknowledged, but the payment keeps at
// most 64 receipts and says once in the log that it stopped keeping them.
TEST(OpiLimits, ReceiptsBeyondTheBoundAreAcknowledgedButNotKept) {
    OpiService service(burst_timings());
    SilentTerminal terminal;
    const std::uint16_t device_port = free_port();
    const auto started =
        service.post_json("/opi/betaal", payment_body(terminal.port(), device_port));
    ASSERT_EQ(started.status, 200) << started.body;
    const std::string id = body_json(started)["id"];

    std::string outputs;
    for (int i = 0; i < 70; ++i)
        outputs += "<Output OutDeviceTarget=\"Printer\"><TextLine>Bon</TextLine></Output>";
    PeerConnection device = connect_to(device_port);
    for (int message = 0; message < 2; ++message) {
        device.send_message(device_request(outputs));
        const auto answer = device.read_message();
        ASSERT_TRUE(answer.has_value());
        std::size_t acknowledged = 0;
        for (auto at = answer->find("OutResult=\"Success\""); at != std::string::npos;
             at = answer->find("OutResult=\"Success\"", at + 1)) {
            ++acknowledged;
        }
        EXPECT_EQ(acknowledged, 70u);
    }
    const json record = body_json(service.get("/opi/status?id=" + id));
    EXPECT_EQ(record["bonnen"].size(), kMaxReceipts);
    EXPECT_EQ(count_containing(service.log().lines(), "verdere bonnen worden niet bewaard"), 1u);

    // Nor is a receipt of nearly 1 MiB kept now: the status reply stays small.
    device.send_message(device_request("<Output OutDeviceTarget=\"Printer\"><TextLine>" +
                                       std::string(900'000, 'x') + "</TextLine></Output>"));
    ASSERT_TRUE(device.read_message().has_value());
    EXPECT_LT(service.get("/opi/status?id=" + id).body.size(), 10'000u);
    terminal.answer();
    service.wait_until_finished(id);
}

}  // namespace
}  // namespace brisko::testing
