/*
 * Tests the maker's HTTP client against local servers: a simulator of the maker's service for
 * whole exchanges, and fixed or scripted reply servers for broken heads, bodies that break off and
 * endless replies. Each request gets a fresh client, as one client serves one job. Failures are
 * checked only by their "{url}: {kind}: " prefix, since the details come from libcurl or WinHTTP
 * and differ between them.
 */
#include "maker/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>

#include "native/scoped_env.h"
#include "support/device_service.h"
#include "support/fixed_reply_server.h"
#include "support/maker_sim.h"

namespace brisko {
namespace {

using testing::MakerSim;

TEST(HttpClient, UserAgentNamesTheProgramVersion) {
    EXPECT_EQ(maker_user_agent(), "BriskoPOS/" BRISKO_VERSION);
    EXPECT_EQ(HttpOptions{}.user_agent, "BriskoPOS/" BRISKO_VERSION);
}

// These numbers restate the HttpOptions defaults, so a change of a default there must be made here
// too.
TEST(HttpClient, DefaultsAreTheMakersServiceSettings) {
    const HttpOptions options;
    EXPECT_EQ(options.connect_timeout.count(), 15'000);
    EXPECT_EQ(options.total_timeout.count(), 60'000);
    EXPECT_EQ(options.max_redirects, 5);
    EXPECT_EQ(options.max_body, 1'048'576u);  // an API reply, such as the pairing answer
}

TEST(HttpClient, StatusFailureText) {
    EXPECT_EQ(http_status_failure("https://api.test/downloads/x", 404),
              "https://api.test/downloads/x: status code 404");
}

// With zero redirects the text stays bare; any positive count appends the URL that was first asked
// for.
TEST(HttpClient, StatusFailureTextNamesTheRedirect) {
    HttpAnswer answer;
    answer.status = 404;
    answer.url = "https://b.test/y";
    EXPECT_EQ(http_status_failure(answer, "https://a.test/x"), "https://b.test/y: status code 404");
    answer.redirects = 2;
    EXPECT_EQ(http_status_failure(answer, "https://a.test/x"),
              "https://b.test/y: status code 404 (redirected from https://a.test/x)");
}

// The activation code picks the simulator's case: five redirects, exactly max_redirects, so an
// answer still comes, and its url is the last hop, not the one asked for.
TEST(HttpClient, ARedirectedAnswerNamesWhereItCameFrom) {
    MakerSim sim({"--store-id", "77"});
    ASSERT_FALSE(sim.base_url().empty());
    const std::string url = sim.base_url() + "/ip-sync/activate";
    auto answer = http_client().post_json(url, R"({"code":"500005"})");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->redirects, 5);
    EXPECT_EQ(answer->url, sim.base_url() + "/ip-sync/redirect/0");
    auto direct = http_client().post_json(url, R"({"code":"123456"})");
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->redirects, 0);
    EXPECT_EQ(direct->url, url);
}

// A body beyond the limit is cut there and not read further; what came is still an answer.
TEST(HttpClient, ABodyBeyondTheLimitIsCut) {
    // The oversize case serves a body of 1000000 bytes, far beyond the 1000-byte bound set below.
    MakerSim sim(
        {"--update-version", "2.1.0", "--update-case", "oversize", "--update-oversize", "1000000"});
    ASSERT_FALSE(sim.base_url().empty());
    HttpOptions options;
    options.max_body = 1000;
    const std::string url = sim.base_url() + "/downloads/brisko-pos/Brisko-POS-Setup-2.1.0.exe";
    auto cut = HttpClient(options).get(url);
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_EQ(cut->status, 200);
    EXPECT_TRUE(cut->cut);
    EXPECT_EQ(cut->body.size(), 1000u);
    // Byte 999 must hold 999 % 256 = 231, which shows that the cut keeps the first 1000 bytes in
    // order.
    EXPECT_EQ(static_cast<unsigned char>(cut->body[999]), 999 % 256);

    // With the bound equal to the body, no chunk brings more bytes than the room left, so `cut`
    // stays false; a bound of 999999 would cut the last byte.
    options.max_body = 1000000;  // exactly the body: nothing cut
    auto whole = HttpClient(options).get(url);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_FALSE(whole->cut);
    EXPECT_EQ(whole->body.size(), 1000000u);
}

TEST(HttpClient, PostsJsonWithTheUserAgent) {
    // The status and body come from the simulator's options, so the client must pass 202 and that
    // body through unchanged.
    MakerSim sim({"--ip-sync-status", "202", "--ip-sync-body", R"({"ok":true})"});
    ASSERT_FALSE(sim.base_url().empty());

    auto answer = http_client().post_json(sim.base_url() + "/ip-sync", R"({"token":"t"})");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 202);
    EXPECT_EQ(answer->body, R"({"ok":true})");

    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["path"], "/ip-sync");
    EXPECT_EQ(requests[0]["user_agent"], "BriskoPOS/" BRISKO_VERSION);
    EXPECT_EQ(requests[0]["content_type"], "application/json");
    EXPECT_EQ(requests[0]["body"], R"({"token":"t"})");
    // The simulator's list of problems with the request must be empty.
    EXPECT_EQ(requests[0]["problems"], nlohmann::json::array());
}

// Proxy settings in the environment must not divert the maker's traffic.
TEST(HttpClient, ConnectsDirectlyWhateverTheProxyEnvironment) {
    MakerSim sim;
    ASSERT_FALSE(sim.base_url().empty());
    // A free port has no listener, so a request sent through this proxy would fail instead of
    // giving status 200.
    const std::string dead_proxy = "http://127.0.0.1:" + std::to_string(testing::free_port());
    // no_proxy and NO_PROXY are unset so that no exclusion lets the request get past the dead
    // proxy by chance.
    testing::ScopedEnv proxies({{"http_proxy", dead_proxy},
                                {"HTTPS_PROXY", dead_proxy},
                                {"ALL_PROXY", dead_proxy},
                                {"all_proxy", dead_proxy},
                                {"no_proxy", std::nullopt},
                                {"NO_PROXY", std::nullopt}});

    auto answer = http_client().post_json(sim.base_url() + "/ip-sync", R"({"token":"t"})");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(sim.requests().size(), 1u);
}

TEST(HttpClient, FollowsUpToFiveRedirects) {
    MakerSim sim({"--store-id", "77"});
    ASSERT_FALSE(sim.base_url().empty());
    // Five 307s keep the POST and its body; after the one 302 a POST goes on as GET. Either way
    // the final reply must carry the store id 77.
    for (const char* code : {"500005", "500007"}) {  // five 307s; one 302
        auto answer = http_client().post_json(sim.base_url() + "/ip-sync/activate",
                                              std::string(R"({"code":")") + code + "\"}");
        ASSERT_TRUE(answer) << code << ": " << answer.error();
        EXPECT_EQ(answer->status, 200) << code;
        EXPECT_NE(answer->body.find("77"), std::string::npos) << code << ": " << answer->body;
    }
}

// Redirects lead to http and https only: another scheme is refused as an invalid URL.
TEST(HttpClient, ARedirectToAnotherSchemeIsRefused) {
    // The 302 points to an ftp URL; the client must refuse it before a second request, so the
    // server sees exactly one.
    const testing::FixedReplyServer server(
        "", "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x.exe\r\n");
    const std::string url = server.base_url() + "/downloads/x.exe";
    auto answer = http_client().get(url);
    ASSERT_FALSE(answer) << "gave status " << answer->status;
    const std::string prefix = url + ": Unknown Scheme: ";
    EXPECT_EQ(answer.error().substr(0, prefix.size()), prefix) << answer.error();
    EXPECT_EQ(server.requests(), 1);
}

// Each failure without an answer reads "{url}: {kind}: {details}".
TEST(HttpClient, TransportFailuresNameTheUrlAndTheKind) {
    // The slow cases answer after 30 s, far beyond short_wait's 300 ms total time-out.
    MakerSim sim({"--slow-seconds", "30"});
    ASSERT_FALSE(sim.base_url().empty());
    HttpOptions short_wait;
    short_wait.total_timeout = std::chrono::milliseconds(300);
    const std::string activate = sim.base_url() + "/ip-sync/activate";
    // A free port has no listener, so the connection is refused.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(testing::free_port()) + "/ip-sync/activate";
    // A status line without a numeric code: the status stays 0, which makes the failure a bad
    // status.
    const testing::FixedReplyServer no_status("", "HTTP/1.1 twee honderd\r\n");

    struct Case {
        std::string url;
        const char* code;
        HttpOptions options;
        const char* kind;
    };
    // Port 99999999 is beyond 65535, so that URL cannot be parsed; ftp is outside the allowed http
    // and https.
    const Case cases[] = {
        {refused, "123456", {}, "Connection Failed"},
        {activate, "500001", short_wait, "Network Error"},  // answers after 30 s
        {activate, "500006", short_wait, "Network Error"},  // stalls in the body
        {activate, "500004", {}, "Too Many Redirects"},
        {activate, "500003", {}, "Bad Status"},  // hangs up without a word
        {"ftp://127.0.0.1/x", "123456", {}, "Unknown Scheme"},
        {"http://127.0.0.1:99999999/x", "123456", {}, "Bad URL"},
        {no_status.base_url() + "/ip-sync/activate", "123456", {}, "Bad Status"},
    };
    for (const auto& c : cases) {
        auto answer =
            HttpClient(c.options).post_json(c.url, std::string(R"({"code":")") + c.code + "\"}");
        // A failure must come for every case; printing the status shows which case wrongly got an
        // answer.
        ASSERT_FALSE(answer) << c.code << " gave status " << answer->status;
        const std::string prefix = c.url + ": " + c.kind + ": ";
        EXPECT_EQ(answer.error().substr(0, prefix.size()), prefix) << answer.error();
        // The details after the prefix must not be empty, whichever platform wrote them.
        EXPECT_GT(answer.error().size(), prefix.size()) << "no details: " << answer.error();
    }
}

// A reply whose head came but whose body broke off is a reply with a broken body to those who
// ask for it, and a failure of the same text to everyone else.
TEST(HttpClient, ABodyThatBreaksOffIsAReplyWithItsFailure) {
    using Socket = testing::ReplyServer::Socket;
    // The head announces 1000 bytes, but both servers send only the 5 bytes of {"ok".
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    const testing::ReplyServer closes_early(
        [&](Socket& client, int) { testing::ReplyServer::send(client, head + "{\"ok\""); });
    // This server keeps the connection open, so only the 500 ms total time-out ends the read.
    const testing::ReplyServer stalls([&](Socket& client, int) {
        testing::ReplyServer::send(client, head + "{\"ok\"");
        testing::ReplyServer::wait_for_hang_up(client);
    });
    HttpOptions short_wait;
    short_wait.total_timeout = std::chrono::milliseconds(500);
    for (const testing::ReplyServer* server : {&closes_early, &stalls}) {
        const std::string url = server->base_url() + "/latest.json";
        // `exchange` still gives the answer with status 200, and the broken body only sets
        // `body_failure`.
        const auto answer = HttpClient(short_wait).exchange({"GET", url, {}, {}});
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->status, 200);
        // The body is checked as a prefix of the 5 bytes sent, as a platform may keep fewer of
        // them.
        EXPECT_TRUE(std::string("{\"ok\"").starts_with(answer->body)) << answer->body;
        ASSERT_TRUE(answer->body_failure);
        const std::string prefix = url + ": Network Error: ";
        EXPECT_TRUE(answer->body_failure->starts_with(prefix)) << *answer->body_failure;

        // `send` turns the same broken body into a failure with the same text.
        const auto sent = HttpClient(short_wait).get(url);
        ASSERT_FALSE(sent);
        EXPECT_TRUE(sent.error().starts_with(prefix)) << sent.error();
    }
}

// However long the reply, the client stops reading at its bound: the server cannot hand it more
// than the bound and what the connection holds in its buffers.
TEST(HttpClient, AnEndlessReplyIsReadOnlyUpToTheBound) {
    std::atomic<std::size_t> sent{0};
    // 512 << 20 = 536870912 bytes (512 MiB): the server stops sending there if the client never
    // hangs up.
    constexpr std::size_t kServerGivesUp = 512u << 20;
    {
        const testing::ReplyServer endless([&](testing::ReplyServer::Socket& client, int) {
            sent = testing::ReplyServer::send_endless(
                client, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", kServerGivesUp);
        });
        const auto answer = http_client().get(endless.base_url() + "/ip-sync");
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_TRUE(answer->cut);
        EXPECT_EQ(answer->body.size(), kApiReplyCap);
    }  // the server's handler has ended: the client hung up
    // After the client stops reading, at most kApiReplyCap (1048576) plus 32 MiB (33554432) of
    // socket buffers may have gone out, far below the 512 MiB the server would send.
    EXPECT_LT(sent.load(), kApiReplyCap + (32u << 20));
}

}  // namespace
}  // namespace brisko
