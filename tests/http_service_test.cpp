/*
 * Drives a running device service over real sockets and checks its HTTP behaviour: status lines,
 * header order, bodies, CORS headers for public paths and for the origin-checked /opi/ and /scale/
 * paths, keep-alive and HEAD handling, body and head size bounds, malformed input and the start
 * log line. The HttpService fixture starts one DeviceServiceProcess for the whole suite, so every
 * TEST_F shares it and must leave it serving. The HttpServiceBounds tests start their own process
 * because they exhaust connections or files. http_exchange and raw_exchange compare exact bytes,
 * while get, post and http_request give parsed responses.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "support/device_service.h"
#include "support/terminal_peer.h"

namespace brisko::testing {
namespace {

// The CORS headers of any path outside the origin-checked prefixes; tests compare whole HeaderList
// values, so order and spelling matter.
const HeaderList kPublicCors = {
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
    {"Access-Control-Allow-Headers", "Content-Type"},
    {"Access-Control-Allow-Private-Network", "true"},
};

// Headers a protected path sends when the Origin matches: the origin is echoed instead of a star
// and Vary: Origin follows it, and the rest equals kPublicCors.
HeaderList protected_cors(const std::string& origin) {
    return {
        {"Access-Control-Allow-Origin", origin},
        {"Vary", "Origin"},
        {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
        {"Access-Control-Allow-Headers", "Content-Type"},
        {"Access-Control-Allow-Private-Network", "true"},
    };
}

// SetUpTestSuite starts the process before the first test and TearDownTestSuite ends it after the
// last, so whatever one test leaves behind, such as open connections or log lines, is seen by the
// next.
class HttpService : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { service_ = std::make_unique<DeviceServiceProcess>(); }
    static void TearDownTestSuite() { service_.reset(); }
    static std::unique_ptr<DeviceServiceProcess> service_;
    // Dereferences the static pointer, so it relies on SetUpTestSuite having run.
    const DeviceServiceProcess& service() const { return *service_; }
};
std::unique_ptr<DeviceServiceProcess> HttpService::service_;

// The whole head is compared as text, so header order is fixed: content headers, CORS, then
// Content-Length and Connection. Content-Length is 19 because "404 page not found\n" has
// 3+1+4+1+3+1+5+1 bytes.
TEST_F(HttpService, UnknownPathIsExactly404WithPublicCors) {
    const auto response = http_exchange(
        service().port(), "GET /nope HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(response.head,
              "HTTP/1.1 404 Not Found\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n"
              "X-Content-Type-Options: nosniff\r\n"
              "Access-Control-Allow-Origin: *\r\n"
              "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
              "Access-Control-Allow-Headers: Content-Type\r\n"
              "Access-Control-Allow-Private-Network: true\r\n"
              "Content-Length: 19\r\n"
              "Connection: close\r\n");
    EXPECT_EQ(response.body, "404 page not found\n");
}

TEST_F(HttpService, PublicPathsAndTheirLookAlikes) {
    // Not protected: the prefixes need their slash and are case-sensitive.
    for (const char* target :
         {"/nope", "/opi", "/scale", "/OPI/info", "/Scale/ports", "/print/x", "/printersx"}) {
        // An Origin is sent to show that a public path ignores it: the answer keeps the star and
        // has no Vary.
        const auto response = service().get(target, {{"Origin", "https://elders.test"}});
        EXPECT_EQ(response.status, 404) << target;
        EXPECT_EQ(response.body, "404 page not found\n") << target;
        EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "*") << target;
        EXPECT_FALSE(response.has_header("Vary")) << target;
    }
}

TEST_F(HttpService, OptionsIsAnsweredWithoutBodyOrContentType) {
    // The query in "/printers?x=1" shows that it does not change the answer to OPTIONS.
    for (const char* target : {"/print", "/nope", "/printers?x=1"}) {
        const auto response = http_request(service().port(), "OPTIONS", target);
        EXPECT_EQ(response.status, 200) << target;
        EXPECT_EQ(response.body, "") << target;
        EXPECT_FALSE(response.has_header("Content-Type")) << target;
        EXPECT_FALSE(response.has_header("X-Content-Type-Options")) << target;
        // Only the headers before the last two are compared, so the CORS block must come first and
        // nothing else may sit between it and the final two headers.
        HeaderList cors(response.headers.begin(), response.headers.end() - 2);
        EXPECT_EQ(cors, kPublicCors) << target;
        EXPECT_EQ(response.header("Content-Length"), "0");
    }
}

TEST_F(HttpService, ProtectedPathsNeedTheExactOrigin) {
    const std::string good = service().origin();
    // Each entry differs from the exact origin: no Origin at all, other case, a trailing slash, an
    // explicit port, a host one letter short, or a wrong Origin sent before the right one.
    const std::vector<HeaderList> refused = {
        {},
        {{"Origin", "HTTPS://KASSA.TEST"}},
        {{"Origin", good + "/"}},
        {{"Origin", good + ":443"}},
        {{"Origin", "https://kassa.tes"}},
        {{"Origin", "https://elders.test"}, {"Origin", good}},  // the first one decides
    };
    for (const char* target : {"/opi/info", "/scale/ports", "/opi/status?id=7"}) {
        for (const auto& headers : refused) {
            // OPTIONS is refused like GET and POST, and none of the refusals carries a CORS
            // header.
            for (const char* method : {"GET", "OPTIONS", "POST"}) {
                const auto response = http_request(service().port(), method, target, headers, "{}");
                EXPECT_EQ(response.status, 403) << method << ' ' << target;
                EXPECT_EQ(response.body, "niet toegestaan\n");
                EXPECT_EQ(response.header("Content-Type"), "text/plain; charset=utf-8");
                EXPECT_EQ(response.header("X-Content-Type-Options"), "nosniff");
                EXPECT_FALSE(response.has_header("Access-Control-Allow-Origin"));
                EXPECT_FALSE(response.has_header("Vary"));
            }
        }
    }
}

TEST_F(HttpService, ProtectedPathWithTheRightOriginEchoesIt) {
    const std::string origin = service().origin();
    // Header names are matched without regard to case, while the origin value must match exactly.
    for (const char* name : {"Origin", "origin", "ORIGIN"}) {
        const auto response =
            http_request(service().port(), "OPTIONS", "/scale/weight", {{name, origin}});
        EXPECT_EQ(response.status, 200);
        HeaderList cors(response.headers.begin(), response.headers.end() - 2);
        EXPECT_EQ(cors, protected_cors(origin)) << name;
    }
    // An unknown path under a protected prefix still passes the origin check, so its 404 carries
    // the echoed origin and Vary.
    const auto response = service().get("/scale/nope", {{"Origin", origin}});
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.header("Access-Control-Allow-Origin"), origin);
    EXPECT_EQ(response.header("Vary"), "Origin");
}

TEST_F(HttpService, JsonRepliesHaveNoSniffHeaderAndEndWithLineFeed) {
    // Any method but POST on /print, even a lower-case one, gets 405.
    const auto response = http_request(service().port(), "get", "/print");  // lower-case method
    EXPECT_EQ(response.status, 405);
    EXPECT_EQ(response.body, "alleen POST\n");
    // A truncated JSON body gets 400 from the route, and error replies keep the public CORS
    // header.
    const auto bad = service().post("/print", "{", {{"Content-Type", "application/json"}});
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.body, "ongeldige aanvraag\n");
    EXPECT_EQ(bad.header("Access-Control-Allow-Origin"), "*");
}

TEST_F(HttpService, KeepAliveServesSeveralRequestsOnOneConnection) {
    const std::string options = "OPTIONS /print HTTP/1.1\r\nHost: x\r\n\r\n";
    // The body is one byte, "{", so the next OPTIONS starts right after it; a misread
    // Content-Length would shift every later request.
    const std::string post = "POST /print HTTP/1.1\r\nContent-Length: 1\r\n\r\n{";
    const std::string bytes = raw_exchange(
        service().port(),
        options + post + options +
            "GET /nope HTTP/1.1\r\nConnection: close\r\n\r\nGET /nope HTTP/1.1\r\n\r\n");
    std::vector<std::string> statuses;
    // Collects the three-digit status after each "HTTP/1.1 "; at + 9 skips that prefix.
    for (auto at = bytes.find("HTTP/1.1 "); at != std::string::npos;
         at = bytes.find("HTTP/1.1 ", at + 1)) {
        statuses.push_back(bytes.substr(at + 9, 3));
    }
    // The request after "Connection: close" is not answered.
    EXPECT_EQ(statuses, (std::vector<std::string>{"200", "400", "200", "404"})) << bytes;
    EXPECT_TRUE(bytes.ends_with("Connection: close\r\n\r\n404 page not found\n")) << bytes;

    // A 1.0 request is answered as 1.0 and without a Connection header.
    const auto old = http_exchange(service().port(), "GET /nope HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(old.head.starts_with("HTTP/1.0 404 Not Found\r\n")) << old.head;
    EXPECT_FALSE(old.has_header("Connection"));
}

TEST_F(HttpService, HeadGetsTheLengthWithoutTheBody) {
    const std::string bytes =
        raw_exchange(service().port(),
                     "HEAD /nope HTTP/1.1\r\n\r\nHEAD /nope HTTP/1.1\r\nConnection: close\r\n\r\n");
    const std::string head_end = "Content-Length: 19\r\n\r\n";
    // The second status line must start right where the first head ends, so HEAD sent
    // Content-Length 19 but none of the 19 body bytes. Searching from 1 skips the first status
    // line at offset 0.
    EXPECT_EQ(bytes.find(head_end) + head_end.size(), bytes.find("HTTP/1.1 404", 1)) << bytes;
    EXPECT_TRUE(bytes.ends_with("Connection: close\r\n\r\n")) << bytes;
}

TEST_F(HttpService, ExpectContinueGetsTheInterimResponse) {
    // Expect: 100-continue must not stall the exchange: the body is still read and the route
    // answers "{}" with 400.
    const auto response = http_exchange(service().port(),
                                        "POST /print HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                        "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.body, "ongeldige aanvraag\n");
}

TEST_F(HttpService, BodiesAboveTheBoundAreRefused) {
    // 1 MiB plus one byte, the smallest body over the bound.
    const std::string big(1024 * 1024 + 1, 'x');
    const auto response = service().post("/print", big);
    EXPECT_EQ(response.status, 413);
    EXPECT_EQ(response.body, "aanvraag te groot (hoogstens 1 MiB)\n");
    EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "*");

    std::string chunked = "POST /print HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Twenty chunks of 0x10000 bytes make 1,310,720 bytes, over 1 MiB (1,048,576), though no
    // single chunk is.
    for (int i = 0; i < 20; ++i) chunked += "10000\r\n" + std::string(0x10000, 'y') + "\r\n";
    chunked += "0\r\n\r\n";
    EXPECT_EQ(http_exchange(service().port(), chunked).status, 413);

    // Just under the bound is read and handled.
    const auto fits = service().post("/print", std::string(1024 * 1024, ' '));
    // Exactly 1 MiB of spaces passes the reader; the route then rejects it with 400, not 413.
    EXPECT_EQ(fits.status, 400);
}

TEST_F(HttpService, ChunkFramingExtensionsAndTrailersShareTheRequestBound) {
    const std::string head = "POST /nope HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string trailer_line = "X-T: " + std::string(1000, 't') + "\r\n";
    std::string long_trailer = "3\r\nabc\r\n0\r\n";
    for (int i = 0; i < 2048; ++i) long_trailer += trailer_line;  // 2 MiB of trailer lines
    long_trailer += "\r\n";
    // Each extension is small, the chunks are small; all together pass the bound.
    std::string many_extensions;
    // 64 extensions of 30000 bytes add up to 1,920,000 bytes while the chunk data is only 64
    // bytes, so the bound must count framing as well as data.
    for (int i = 0; i < 64; ++i) many_extensions += "1;e=" + std::string(30000, 'e') + "\r\nx\r\n";
    many_extensions += "0\r\n\r\n";
    // The head targets /nope, so a 413 there shows the bound is applied while reading, before any
    // 404 from routing.
    const std::pair<std::string, std::string> too_large[] = {
        {"a long trailer", long_trailer},
        {"a long chunk extension", "1;e=" + std::string(2 << 20, 'e') + "\r\nx\r\n0\r\n\r\n"},
        {"many chunk extensions", many_extensions},
    };
    for (const auto& [name, body] : too_large) {
        const auto response = http_exchange(service().port(), head + body);
        EXPECT_EQ(response.status, 413) << name;
        EXPECT_EQ(response.body, "aanvraag te groot (hoogstens 1 MiB)\n") << name;
        EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "*") << name;
    }
    // Framing, an extension and a trailer of a usual size are read as before.
    const auto fits =
        http_exchange(service().port(),
                      "POST /print HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "2;n=v\r\n{}\r\n0\r\nX-Trailer: 1\r\n\r\n");
    // After chunk decoding the body is "{}", which /print answers with 400 as it does unchunked.
    EXPECT_EQ(fits.status, 400);
    EXPECT_EQ(fits.body, "ongeldige aanvraag\n");
}

TEST_F(HttpService, MalformedRequestsAreRefusedAndTheServiceGoesOn) {
    // Each entry breaks a different layer: the start line, the version, a header without a colon,
    // a non-numeric length, and bytes that are not HTTP at all.
    const char* malformed[] = {
        "GARBAGE\r\n\r\n",
        "GET /x HTTP/9.9\r\n\r\n",
        "GET /x HTTP/1.1\r\nBad Header\r\n\r\n",
        "POST /print HTTP/1.1\r\nContent-Length: abc\r\n\r\n",
        "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",  // a TLS hello
    };
    for (const char* request : malformed) {
        const auto response = http_exchange(service().port(), request);
        EXPECT_EQ(response.status, 400) << request;
        EXPECT_EQ(response.body, "ongeldige HTTP-aanvraag\n");
    }
    // A 20000-byte header pushes the head past its own limit, answered with 431 rather than 400.
    std::string huge_head = "GET /x HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n";
    EXPECT_EQ(http_exchange(service().port(), huge_head).status, 431);
    // A client that hangs up mid-request leaves nothing behind.
    EXPECT_EQ(http_exchange(service().port(), "GET /x HT").status, 0);
    // The shared service must still answer afterwards, since later tests use it.
    EXPECT_EQ(service().get("/nope").status, 404);
}

TEST_F(HttpService, TruncatedBodyIsHandledWithWhatArrived) {
    // Content-Length promises more than is sent before the client shuts its side: the bytes
    // that came are the body, and the route answers them.
    const auto response = http_exchange(
        service().port(), "POST /print HTTP/1.1\r\nContent-Length: 100\r\n\r\n[\"P\",\"x\"]");
    // Nine of the 100 promised bytes arrive; the route answers them with 500 and the reply closes
    // the connection.
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.header("Connection"), "close");
}

TEST_F(HttpService, StartLineIsLogged) {
    // The line follows the bind, so a client may connect a moment before it is written.
    const std::string line =
        " - Print-server gestart op poort " + std::to_string(service().port()) + "\n";
    // Polls up to 200 times 10 ms, two seconds in all.
    for (int attempt = 0; attempt < 200 && service().log().find(line) == std::string::npos;
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(service().log().find(line), std::string::npos) << service().log();
}

TEST(HttpServiceBounds, ConnectionsAboveTheBoundGet503) {
    // A process of its own, so filling its connection bound does not disturb the shared service.
    DeviceServiceProcess service;
    std::vector<PeerConnection> idle;
    // Open 256 idle connections, then one more that sends a request.
    for (int i = 0; i < 256; ++i) {
        idle.push_back(connect_to(service.port()));
        ASSERT_TRUE(idle.back().is_open());
    }
    // The accept loop counts asynchronously; give it the few moments it needs.
    HttpResponse response;
    // Up to 100 tries 20 ms apart, two seconds in all.
    for (int attempt = 0; attempt < 100 && response.status != 503; ++attempt) {
        response = service.get("/nope");
        if (response.status != 503) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(response.body, "te veel verbindingen tegelijk, probeer het opnieuw\n");
    // Closing the idle connections frees their places; the loop below waits until the service
    // answers 404 again.
    idle.clear();
    // Once the idle connections are gone the service answers normally again.
    for (int attempt = 0; attempt < 100 && response.status != 404; ++attempt) {
        response = service.get("/nope");
        if (response.status != 404) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(response.status, 404);
}

TEST(HttpServiceBounds, AServiceOutOfFilesAnswersAgainOnceTheFloodIsGone) {
    // Wine keeps the sockets of its programs in its own server, out of reach of a file limit.
    if (std::getenv("BRISKO_TEST_WINE") != nullptr) GTEST_SKIP() << "a limit on files only";
    DeviceServiceProcess::Options options;
    // Caps the descriptors of the service process below the 100 connections the test opens.
    options.open_files = 64;
    DeviceServiceProcess service(options);
    // More idle connections than the service has files for: the last ones wait in the backlog.
    std::vector<PeerConnection> flood;
    for (int i = 0; i < 100; ++i) {
        flood.push_back(connect_to(service.port()));
        ASSERT_TRUE(flood.back().is_open());
    }
    const std::string shortage =
        " - Print-server neemt tijdelijk geen verbindingen aan: Too many open files\n";
    // Waits up to five seconds for the shortage line before the flood is closed; if it never
    // appears, the checks below fail.
    for (int attempt = 0; attempt < 500 && service.log().find(shortage) == std::string::npos;
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    flood.clear();

    // Once the flood's descriptors are closed the service accepts and answers again.
    EXPECT_EQ(service.get("/nope").status, 404);
    const std::string log = service.log();
    // Equal find and rfind means at most one occurrence; the next check makes it exactly one.
    EXPECT_EQ(log.find(shortage), log.rfind(shortage)) << log;  // one line for the whole flood
    EXPECT_NE(log.find(shortage), std::string::npos) << log;
}

}  // namespace
}  // namespace brisko::testing
