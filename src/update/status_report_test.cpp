/*
 * Tests the status report both in pieces and end to end: body layout, base choice and reply text
 * as plain functions, then report_status against a simulated maker service or a raw reply server,
 * and the loop's timing. Each end-to-end case reads the log of its own temporary data folder and
 * expects exactly one line there.
 */
#include "update/status_report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "support/device_service.h"
#include "support/fixed_reply_server.h"
#include "support/log_messages.h"
#include "support/maker_sim.h"
#include "support/temp_data_dir.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;
using testing::log_messages;
using testing::MakerSim;

TEST(StatusReport, BodyHasTheIdFirstOnlyWhenThereIsOne) {
    EXPECT_EQ(status_body("tok", ""), R"({"token":"tok"})");
    EXPECT_EQ(status_body("tok", "123456789"), R"({"anydesk_id":"123456789","token":"tok"})");
    // Quote, backslash and newline are escaped, the UTF-8 pair is kept raw, and blanks in both
    // values are kept.
    EXPECT_EQ(status_body(" t\"\\\n\xC3\xA9 ", "1 2"),
              "{\"anydesk_id\":\"1 2\",\"token\":\" t\\\"\\\\\\n\xC3\xA9 \"}");
}

TEST(StatusReport, BaseChoice) {
    struct Case {
        const char* api_url;
        const char* base;
    };
    const Case cases[] = {
        {"https://api.winkel.example", "https://api.winkel.example"},
        {"  https://api.winkel.example/// \n", "https://api.winkel.example"},
        {"", "https://api.brisko.example"},
        {" \t ", "https://api.brisko.example"},
        {"https://api.winkel.example/v2/", "https://api.winkel.example/v2"},
        {"/", ""},  // used as given: the request then fails, it does not fall back
        {"geen url", "geen url"},
    };
    for (const Case& c : cases) {
        // The built-in base ends in a slash, and the fallback results show that it is stripped
        // too.
        EXPECT_EQ(status_base(c.api_url, "https://api.brisko.example/"), c.base) << c.api_url;
    }
}

// The reply goes to the log as every text from outside does: on one line, cut after 200
// characters; a reply beyond the bound or broken off gives an empty text.
TEST(StatusReport, ReplyText) {
    const std::string dots = "\xE2\x80\xA6";
    // Exactly the cap in size but flagged cut, so its text is dropped.
    HttpAnswer cut(200, std::string(kStatusReplyCap, 'a'));
    cut.cut = true;
    // Bytes arrived, but the read failed, so no text is logged.
    HttpAnswer broken(200, "{\"ok\"");
    broken.body_failure = "http://x/ip-sync: Network Error: transfer closed";
    const struct {
        HttpAnswer answer;
        std::string text;
    } cases[] = {
        {{200, ""}, ""},
        {{200, "ok \xFF!"}, "ok \xEF\xBF\xBD!"},
        {{200, "ok\n2026-03-02 09:05:03 - nep-regel\r\n"},
         "ok\\n2026-03-02 09:05:03 - nep-regel\\r\\n"},
        {{200, std::string(10'000'000, 'a')}, std::string(200, 'a') + dots},
        {cut, ""},
        {broken, ""},
    };
    // The 10,000,000-byte body is under the 10,485,760-byte cap, so it is logged, cut to 200
    // characters plus the marker.
    for (const auto& c : cases) {
        EXPECT_EQ(status_reply_text(c.answer), c.text) << c.answer.body.substr(0, 40);
    }
    EXPECT_EQ(status_http_options().max_body, 10'485'760u);
    EXPECT_EQ(StatusReportOptions{}.http.max_body, 10'485'760u);
}

class StatusReportAgainstService : public ::testing::Test {
  protected:
    StatusReportOptions options(const std::string& base, std::string remote_id = "") const {
        StatusReportOptions o;
        o.api_base_url = base;
        o.http.connect_timeout = 2s;
        o.http.total_timeout = 10s;
        // The id is captured by value, so the returned options outlive the argument.
        o.remote_id = [remote_id] { return remote_id; };
        return o;
    }
    testing::TempDataDir data_;
};

TEST_F(StatusReportAgainstService, LogsEachKindOfOutcome) {
    struct Case {
        std::vector<std::string> sim_args;
        std::string line;
    };
    const Case cases[] = {
        {{}, "IP doorgegeven: {}"},
        {{"--ip-sync-body", ""}, "IP doorgegeven: "},
        {{"--ip-sync-status", "500", "--ip-sync-body", "storing \xC3\xA9 {\"x\":1}"},
         "IP doorgeven gaf code 500: storing \xC3\xA9 {\"x\":1}"},
        // A reply cannot make log lines of its own.
        {{"--ip-sync-body", "ok\n2026-03-02 09:05:03 - RustDesk ge\xC3\xAFnstalleerd"},
         "IP doorgegeven: ok\\n2026-03-02 09:05:03 - RustDesk ge\xC3\xAFnstalleerd"},
    };
    for (const Case& c : cases) {
        const testing::TempDataDir data;
        // A fresh simulator per case, so requests() holds only this case's request.
        MakerSim sim(c.sim_args);
        ASSERT_FALSE(sim.base_url().empty());
        // The config's base, wrapped in blanks and a double slash, overrides the built-in one
        // passed below, so the request reaches the simulator only if status_base trims it.
        Config config{"1001", "tok", "", "  " + sim.base_url() + "//  "};
        report_status(config, options("https://api.brisko.example", "123456789"));
        EXPECT_EQ(log_messages(data.path()), std::vector<std::string>{c.line});

        const auto requests = sim.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["kind"], "ip-sync");
        EXPECT_EQ(requests[0]["target"], "/ip-sync");
        EXPECT_EQ(requests[0]["method"], "POST");
        // The id from options() comes first in the body because keys are in byte order.
        EXPECT_EQ(requests[0]["body"], R"({"anydesk_id":"123456789","token":"tok"})");
        EXPECT_EQ(requests[0]["problems"], nlohmann::json::array());
    }
}

// A reply that never ends is read up to the bound and no further; one that breaks off is a reply
// whose text cannot be read. Both log an empty text.
TEST_F(StatusReportAgainstService, EndlessOrBrokenRepliesLogAnEmptyText) {
    using testing::ReplyServer;
    // 512 MiB: the most the endless server sends before it stops.
    constexpr std::size_t kServerGivesUp = 512u << 20;
    const struct {
        const char* head;
        bool endless;
        std::string line;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", true, "IP doorgegeven: "},
        {"HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n", true,
         "IP doorgeven gaf code 500: "},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabcd", false, "IP doorgegeven: "},
    };
    for (const auto& c : cases) {
        const testing::TempDataDir data;
        std::atomic<std::size_t> sent{0};
        {
            const ReplyServer server([&](ReplyServer::Socket& client, int) {
                if (c.endless) {
                    // Written from the server's thread and read after it ends, hence atomic.
                    sent = ReplyServer::send_endless(client, c.head, kServerGivesUp);
                } else {
                    // Content-Length promises 1000 bytes but only 4 are sent before the connection
                    // closes, so the body read fails.
                    ReplyServer::send(client, c.head);
                }
            });
            // An empty built-in base, so only the config's URL is used.
            report_status(Config{"1001", "tok", "", server.base_url()}, options(""));
        }  // the server's handler has ended: the client hung up
        EXPECT_EQ(log_messages(data.path()), std::vector<std::string>{c.line}) << c.head;
        // The client must stop within 32 MiB past the cap, far below what the server would send.
        EXPECT_LT(sent.load(), kStatusReplyCap + (32u << 20)) << c.head;
    }
}

TEST_F(StatusReportAgainstService, NoServerLogsTheClientsText) {
    // A free port with nothing listening gives a connection failure, whose text starts with the
    // URL.
    const std::string base = "http://127.0.0.1:" + std::to_string(testing::free_port());
    report_status(Config{"1001", "tok", "", ""}, options(base));
    const auto messages = log_messages(data_.path());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("Kon IP niet doorgeven: " + base + "/ip-sync: "))
        << messages[0];
}

TEST_F(StatusReportAgainstService, LoopReportsAtOnceThenAfterEachInterval) {
    MakerSim sim;
    ASSERT_FALSE(sim.base_url().empty());
    StatusReportOptions o = options(sim.base_url());
    // Short enough for the second report to arrive within the polling window below.
    o.interval = 300ms;
    // No id at first, one later; after two reports the loop is held, so that it reports nothing
    // into other tests' folders.
    auto asked = std::make_shared<std::atomic<int>>(0);
    o.remote_id = [asked] {
        const int n = ++*asked;
        if (n > 2) std::this_thread::sleep_for(24h);
        return n == 1 ? std::string() : std::string("77");
    };
    // The detached thread never ends by itself, since ip_sync_loop does not return.
    std::thread([config = Config{"1001", "tok", "", ""}, o] {
        ip_sync_loop(config, o);
    }).detach();  // ends with the test program, as it ends with the shell

    const auto reports = [&sim] {
        std::vector<nlohmann::json> found;
        for (const auto& r : sim.requests()) {
            if (r["kind"] == "ip-sync") found.push_back(r);
        }
        return found;
    };
    // Polls for up to 5 s, 100 steps of 50 ms, until two reports have arrived.
    for (int i = 0; i < 100 && reports().size() < 2; ++i) std::this_thread::sleep_for(50ms);
    const auto seen = reports();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0]["body"], R"({"token":"tok"})");
    EXPECT_EQ(seen[1]["body"], R"({"anydesk_id":"77","token":"tok"})");  // looked up each time
    // The simulator's times are compared in seconds against a bound a little under the 300 ms
    // interval, since the second report starts only after the first has ended and the sleep has
    // passed.
    const double gap = seen[1]["time"].get<double>() - seen[0]["time"].get<double>();
    EXPECT_GE(gap, 0.25);
}

}  // namespace
}  // namespace brisko
