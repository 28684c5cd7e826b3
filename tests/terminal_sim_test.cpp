// Payments against sim/terminal.py, a terminal written from the protocol rather than from our code.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/file_io.h"
#include "support/opi_service.h"
#include "support/sim_process.h"

namespace brisko::testing {
namespace {

using json = nlohmann::json;

// sim/terminal.py on a free port, its error output kept in a file until the test ends.
struct TerminalRun {
    // Passes port 0 so the simulator picks its own port and reports it as its ready value; the log
    // name joins the process id and the device port so that concurrent runs get separate files.
    TerminalRun(std::uint16_t device_port, const std::vector<std::string>& extra)
        : stderr_file(std::filesystem::temp_directory_path() /
                      ("brisko-terminal-" + std::to_string(::getpid()) + "-" +
                       std::to_string(device_port) + ".log")) {
        std::vector<std::string> args = {"--port", "0", "--device-port",
                                         std::to_string(device_port)};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<SimProcess>("terminal.py", args, stderr_file);
        const std::string& ready = sim->ready_value();
        // An empty ready value leaves port at 0, which every test checks before going on.
        if (!ready.empty()) port = static_cast<std::uint16_t>(std::stoi(ready));
    }
    // Resetting sim first stops the simulator before its error log is removed, so the file is no
    // longer being written when it goes.
    ~TerminalRun() {
        sim.reset();
        std::error_code ignored;
        std::filesystem::remove(stderr_file, ignored);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    std::filesystem::path stderr_file;
    std::unique_ptr<SimProcess> sim;
    std::uint16_t port = 0;
};

// An unreadable or missing log gives an empty text, so the failure messages that append it still
// print.
std::string terminal_log(const TerminalRun& run) {
    return read_file(run.stderr_file).value_or("");
}

// The body for /opi/betaal: the amount is written with a decimal comma, and the framing must match
// the one the simulator was started with.
json payment(const TerminalRun& terminal, std::uint16_t device_port, const std::string& framing) {
    return {{"terminalIp", "127.0.0.1"}, {"poort", terminal.port}, {"toestelPoort", device_port},
            {"framing", framing},        {"bedrag", "12,50"},      {"referentie", "bon 17"}};
}

class TerminalSim : public ::testing::TestWithParam<std::string> {};

// Under each framing: texts, the question answered yes at the till, the receipt, and approval;
// the simulator checks every DeviceResponse it gets and reports a MISMATCH otherwise.
TEST_P(TerminalSim, PaymentWithQuestionUnderEachFraming) {
    // The same framing goes to the simulator's command line and to the payment request, so both
    // sides frame their messages alike.
    const std::string framing = GetParam();
    OpiService service;
    const std::uint16_t device_port = free_port();
    // With the result taken from the question, the yes posted below is what turns into the
    // approval checked at the end.
    TerminalRun terminal(device_port, {"--framing", framing, "--question", "Handtekening akkoord?",
                                       "--result", "from-question"});
    ASSERT_NE(terminal.port, 0);

    const auto started = service.post_json("/opi/betaal", payment(terminal, device_port, framing));
    ASSERT_EQ(started.status, 200) << started.body;
    const std::string id = body_json(started)["id"];
    // Polls the status until it carries an input question; a status without one means the wait ran
    // out, which the next assertion reports with the terminal's log.
    const json asking =
        service.wait_for_status(id, [](const json& r) { return r.contains("invoer"); });
    ASSERT_TRUE(asking.contains("invoer")) << asking.dump() << terminal_log(terminal);
    EXPECT_EQ(asking["invoer"]["vraag"], "Handtekening akkoord?");
    EXPECT_EQ(service.post("/opi/invoer", R"({"akkoord":true})").status, 200);

    const json done = service.wait_until_finished(id);
    EXPECT_EQ(done["status"], "geslaagd") << done.dump() << terminal_log(terminal);
    EXPECT_EQ(done["kaartmerk"], "MAESTRO");
    EXPECT_EQ(done["bericht"], "Betaling geaccepteerd");
    ASSERT_EQ(done["bonnen"].size(), 1u);
    EXPECT_EQ(done["bonnen"][0]["doel"], "Printer");
    EXPECT_EQ(done["bonnen"][0]["regels"].back(), "AKKOORD");
    EXPECT_EQ(terminal_log(terminal).find("MISMATCH"), std::string::npos) << terminal_log(terminal);
}

// Each value runs the framing test once, under the name Framings/TerminalSim.
INSTANTIATE_TEST_SUITE_P(Framings, TerminalSim,
                         ::testing::Values("len4", "len4le", "len2", "geen"));

TEST(TerminalSimAbort, AbortEndsThePaymentAsAborted) {
    OpiService service;
    const std::uint16_t device_port = free_port();
    // The delay gives the test time to abort while the terminal is still busy with the payment.
    TerminalRun terminal(device_port, {"--delay", "30"});
    ASSERT_NE(terminal.port, 0);
    const std::string id =
        body_json(service.post_json("/opi/betaal", payment(terminal, device_port, "len4")))["id"];
    // Wait until the customer is at work ("Pincode invoeren"), then abort.
    service.wait_for_status(id, [](const json& r) { return r["bericht"] == "Pincode invoeren"; });
    // The abort takes no body; it applies to the payment that is running.
    EXPECT_EQ(service.post("/opi/afbreken", "").status, 200);
    const json done = service.wait_until_finished(id);
    EXPECT_EQ(done["status"], "afgebroken") << done.dump() << terminal_log(terminal);
    EXPECT_EQ(done["afbrekenGevraagd"], true);
    EXPECT_TRUE(service.log().wait_for("[OPI] Antwoord op afbreekverzoek: Success"));
}

TEST(TerminalSimOutcome, NamespacedRefusalCarriesTheTerminalText) {
    OpiService service;
    const std::uint16_t device_port = free_port();
    // The simulator answers Failure with namespace-prefixed elements; the expected error joins
    // that result with the terminal's own text.
    TerminalRun terminal(device_port, {"--result", "Failure", "--ns-prefix", "ns"});
    ASSERT_NE(terminal.port, 0);
    const std::string id =
        body_json(service.post_json("/opi/betaal", payment(terminal, device_port, "len4")))["id"];
    const json done = service.wait_until_finished(id);
    EXPECT_EQ(done["status"], "mislukt");
    EXPECT_EQ(done["fout"], "Betaling geweigerd of mislukt (Failure). Terminal: Betaling mislukt");
}

}  // namespace
}  // namespace brisko::testing
