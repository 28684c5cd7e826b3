/*
 * Drives the update check into each way it can fail and checks what the operator sees. An
 * interactive check shows a warning box with the detail, an automatic one stays silent, and no
 * failure writes a log file. Most cases come from the simulator started with flags, and one test
 * feeds broken manifests from a hand-built reply server. Further tests cover a query inside the
 * base address, an empty base, a running payment, a second check while one runs, the automatic
 * check's pairing test and the update client's settings. Loops over cases call TearDown() between
 * them so each start() begins with a fresh simulator and folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/config.h"
#include "support/fixed_reply_server.h"
#include "update/update_check_fixture.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using testing::kFailedTitle;
using testing::kManifest;
using testing::kRecorder;
using testing::question;
using testing::read_file;
using testing::ScopedEnv;
using testing::UpdateCheckTest;

TEST_F(UpdateCheckTest, FailuresWarnOnlyWhenAsked) {
    struct Case {
        std::vector<std::string> args;
        std::string detail_start;
        std::string detail_end;
        bool asks;  // the question comes before the failure
        // Every case serves the argument-recording script, so a started installer would leave a
        // trace.
        std::string installer = kRecorder;
    };
    // digest-mismatch and oversize fail only after the download, so their question shows first.
    // The oversize case serves 4097 bytes against the max_body of 4096 set below, and the cut body
    // then fails the digest test just as a mismatch does. The other three fail on the manifest
    // itself, before any question.
    const std::vector<Case> cases = {
        {{"--update-case", "digest-mismatch"},
         "Het gedownloade bestand klopt niet (controlegetal wijkt af). Probeer het later opnieuw.",
         "",
         true},
        {{"--update-case", "oversize", "--update-oversize", "4097"},
         "Het gedownloade bestand klopt niet (controlegetal wijkt af). Probeer het later opnieuw.",
         "",
         true},
        {{"--update-case", "foreign-host"},
         "Downloadlink hoort niet bij de updateserver",
         "",
         false},
        {{"--update-case", "unreadable"},
         "Onleesbaar antwoord van de updateserver (Failed to read JSON: duplicate field `version` "
         "at line 1 column ",
         ")",
         false},
        {{"--update-case", "404"},
         "Geen verbinding met de updateserver (http://127.0.0.1:",
         ": status code 404)",
         false},
    };
    // One byte below the oversize case's installer, so the client's cap, not the simulator, is
    // what spoils that download.
    settings_.http.max_body = 4096;
    for (const Case& c : cases) {
        // Every case announces 2.1.0, newer than the running 2.0.16, so any manifest that reads
        // well leads to the question.
        std::vector<std::string> args = {"--update-version", "2.1.0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        installer_ = c.installer;
        start(args);
        answer_yes_ = true;
        for (const bool interactive : {true, false}) {
            seen_.events.clear();
            seen_.running_during.clear();
            check(interactive);
            // Boxes expected: the question only for cases that fail after it, plus the warning
            // only when interactive. For example, digest-mismatch gives 2 interactive and 1
            // automatic, and foreign-host gives 1 and 0.
            const std::size_t boxes = (c.asks ? 1u : 0u) + (interactive ? 1u : 0u);
            ASSERT_EQ(seen_.events.size(), boxes) << c.detail_start;
            if (c.asks) {
                EXPECT_EQ(seen_.events[0], question("2.1.0", ""));
            }
            if (interactive) {
                const std::string& box = seen_.events.back();
                const std::string start_text =
                    std::string("warning ") + kFailedTitle + c.detail_start;
                EXPECT_TRUE(box.starts_with(start_text)) << box;
                EXPECT_TRUE(box.ends_with(c.detail_end)) << box;
                // The warning box opens after UPDATE_RUNNING is cleared, so a check started while
                // it is on screen is not turned away.
                EXPECT_FALSE(seen_.running_during.back()) << "a new check may start meanwhile";
            }
            EXPECT_FALSE(UPDATE_RUNNING);
        }
        EXPECT_FALSE(fs::exists(data_.path() / "log.txt"));
        // No request may reach the manifest path with a segment appended, and each must come from
        // the loopback address.
        for (const auto& request : sim_->requests()) {
            EXPECT_NE(request["path"], "/downloads/brisko-pos/latest.json/x") << request.dump();
            EXPECT_EQ(request["client"].get<std::string>().rfind("127.0.0.1:", 0), 0u);
        }
        // Cases that fail before the question make exactly one manifest request per mode, two in
        // all, and no download.
        if (!c.asks) {
            EXPECT_EQ(request_kinds(), std::vector<std::string>(2, kManifest)) << c.detail_start;
        }
        // Frees the environment, simulator and folder before the next case; the fixture runs it
        // again after the test, which remove_all's error code makes harmless.
        TearDown();
    }
}

// A base ending in '?' puts "/latest.json" inside the query, so the time stamp is joined with '&'
// rather than opening a query of its own.
TEST_F(UpdateCheckTest, TheManifestQueryCarriesTheTimeAfterABaseQuery) {
    start({});
    env_.reset();  // puts the environment back before the new values go in
    env_ = std::make_unique<ScopedEnv>(ScopedEnv::Changes{
        {"BRISKO_POS_UPDATE_URL", sim_->base_url() + "/downloads/brisko-pos/latest.json?"},
        {"TMPDIR", tmp_.string()}});
    check(true);
    // The base's own query swallows "/latest.json": the simulator sees another path.
    const auto requests = sim_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0]["query"].get<std::string>().starts_with("/latest.json&t="))
        << requests[0].dump();
}

// An empty BRISKO_POS_UPDATE_URL is used as it is: the check asks for the bare "/latest.json",
// which fails before any request reaches the simulator.
TEST_F(UpdateCheckTest, AnEmptyBaseIsRequestedAsItIsAndFails) {
    start({});
    env_.reset();  // puts the environment back before the new values go in
    env_ = std::make_unique<ScopedEnv>(
        ScopedEnv::Changes{{"BRISKO_POS_UPDATE_URL", ""}, {"TMPDIR", tmp_.string()}});
    check(true);
    ASSERT_EQ(seen_.events.size(), 1u);
    EXPECT_TRUE(seen_.events[0].starts_with(std::string("warning ") + kFailedTitle +
                                            "Geen verbinding met de updateserver (/latest.json: "))
        << seen_.events[0];
    EXPECT_TRUE(sim_->requests().empty());
}

// The payment test comes after the manifest is read, one request per check, but before the
// question. Interactive checks explain the stop in the chosen language, while the automatic check
// says nothing.
TEST_F(UpdateCheckTest, APaymentStopsTheCheckBeforeTheQuestion) {
    start({"--update-version", "2.1.0"});
    payment_ = true;
    check(true);
    EXPECT_EQ(seen_.events,
              std::vector<std::string>{
                  "info Updates|Er loopt nu een pinbetaling. Probeer het straks opnieuw."});
    french_ = true;
    check(true);
    EXPECT_EQ(seen_.events.back(),
              "info Mises à jour|Un paiement par carte est en cours. Réessayez plus tard.");
    seen_.events.clear();
    check(false);
    EXPECT_TRUE(seen_.events.empty());
    // Three checks gave three manifest requests and no download.
    EXPECT_EQ(request_kinds(), std::vector<std::string>(3, kManifest));
}

// The first check holds UPDATE_RUNNING while its question blocks. The second returns at once,
// without an owner lookup, a request or a box.
TEST_F(UpdateCheckTest, ACheckWhileOneRunsIsIgnored) {
    start({"--update-version", "2.1.0"});
    // The first check holds its question open while a second one is started.
    std::atomic<bool> asked{false};
    std::atomic<bool> release{false};
    UpdateHost first = host();
    // These dialogs record nothing in seen_ and are fetched without counting, so any event or
    // lookup seen later comes from the second check. The question spins until released, and its No
    // ends the first check without a box.
    first.dialogs = [&] {
        return UpdateDialogs{[&](const std::string&, const std::string&) {
                                 asked = true;
                                 while (!release) std::this_thread::yield();
                                 return false;
                             },
                             {}};
    };
    std::thread running([&] { run_update_check(first, true, settings_); });
    while (!asked) std::this_thread::yield();
    check(true);
    release = true;
    running.join();
    EXPECT_TRUE(seen_.events.empty());
    EXPECT_EQ(seen_.owner_lookups, 0);
    // Only the first check's manifest request reached the simulator.
    EXPECT_EQ(sim_->requests().size(), 1u);
    EXPECT_FALSE(UPDATE_RUNNING);
}

TEST_F(UpdateCheckTest, TheAutomaticCheckRunsOnlyOnAPairedTill) {
    start({"--update-version", "2.1.0"});
    settings_.delay = std::chrono::milliseconds(1);
    // With a 1 ms delay the unpaired call returns on the calling thread without starting anything.
    delayed_update_check(host(), settings_);  // unpaired: returns without a request
    EXPECT_TRUE(sim_->requests().empty());

    // Saving a config pairs the till for the next call, which starts the check on a thread of its
    // own.
    ASSERT_FALSE(save_config({"1001", "token", "", ""}));
    delayed_update_check(host(), settings_);
    // Polls up to 1000 × 10 ms, about 10 s, under the lock because the check's own thread adds the
    // events.
    for (int i = 0; i < 1000; ++i) {
        {
            const std::lock_guard lock(seen_.mutex);
            if (!seen_.events.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::lock_guard lock(seen_.mutex);
    EXPECT_EQ(seen_.events, std::vector<std::string>{question("2.1.0", "")});
}

// A manifest whose head came but whose body did not is an unreadable answer, with the read's own
// text; a fault that quotes megabytes of the manifest is quoted in part.
TEST_F(UpdateCheckTest, ABrokenOrHugeManifestIsUnreadableInAFewLines) {
    using testing::ReplyServer;
    // The head promises 500 bytes of body but only its first bytes follow.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"version\":";
    // One million 'a' characters in a string broken by a raw line break, so the parser fails after
    // a huge stretch of text.
    const std::string long_string = "{\"version\":\"" + std::string(1'000'000, 'a') + "\n\"}";
    const struct {
        const char* what;
        ReplyServer::Handler reply;
        std::string detail_start;
    } cases[] = {
        {"stalls after the head",
         [&](ReplyServer::Socket& client, int) {
             ReplyServer::send(client, head);
             ReplyServer::wait_for_hang_up(client);
         },
         ": Network Error: "},
        {"closes after the head",
         [&](ReplyServer::Socket& client, int) { ReplyServer::send(client, head); },
         ": Network Error: "},
        {"a string of a megabyte before a line break",
         [&](ReplyServer::Socket& client, int) {
             ReplyServer::send(client, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                           std::to_string(long_string.size()) + "\r\n\r\n" +
                                           long_string);
         },
         "Failed to read JSON: "},
    };
    start({});
    // One second per request, so the stalling server ends the read quickly instead of after the
    // 300 s default.
    settings_.http.total_timeout = std::chrono::milliseconds(1000);
    for (const auto& c : cases) {
        // Each case gets its own server, and the environment is pointed at it before the check.
        const ReplyServer server(c.reply);
        env_.reset();  // puts the environment back before the new values go in
        env_ = std::make_unique<ScopedEnv>(ScopedEnv::Changes{
            {"BRISKO_POS_UPDATE_URL", server.base_url()}, {"TMPDIR", tmp_.string()}});
        seen_.events.clear();
        check(true);
        ASSERT_EQ(seen_.events.size(), 1u) << c.what;
        const std::string& box = seen_.events[0];
        const std::string unreadable =
            std::string("warning ") + kFailedTitle + "Onleesbaar antwoord van de updateserver (";
        EXPECT_TRUE(box.starts_with(unreadable)) << c.what << ": " << box;
        EXPECT_NE(box.find(c.detail_start), std::string::npos) << c.what << ": " << box;
        EXPECT_TRUE(box.ends_with(")")) << c.what;
        // However long the parser's message is, the box holds at most 300 × 4 = 1200 bytes beyond
        // its fixed opening.
        EXPECT_LE(box.size(), unreadable.size() + 300 * 4) << c.what;
    }
}

// Pins update_http_options() and the default 20 s delay, so a change to any of them must also
// change this test.
TEST(UpdateClient, SettingsOfTheUpdateCheck) {
    const HttpOptions options = update_http_options();
    EXPECT_EQ(options.user_agent, "BriskoPOS/2.0.16");
    EXPECT_EQ(options.connect_timeout, std::chrono::seconds(15));
    EXPECT_EQ(options.total_timeout, std::chrono::seconds(300));
    EXPECT_EQ(options.max_redirects, 5);
    EXPECT_EQ(options.max_body, 209'715'200u);
    EXPECT_EQ(UpdateSettings{}.delay, std::chrono::seconds(20));
}

}  // namespace
}  // namespace brisko
