/*
 * Checks refusal_response byte for byte: partial or non-HTTP input gets the plain answer, while a
 * whole head decides the CORS headers, the version and whether a body follows.
 */
#include "http/refusal.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

constexpr std::string_view kText = "bezet";
constexpr std::string_view kOrigin = "https://k.test";

// Content-Length 6 covers "bezet" and the line feed text_reply adds; Connection: close because
// refusals never keep the connection.
constexpr std::string_view kPlain =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Content-Length: 6\r\n"
    "Connection: close\r\n\r\n"
    "bezet\n";

TEST(Refusal, AnswersWhateverHasArrivedOfTheRequest) {
    // Nothing yet, half a head, or something that is not HTTP: a plain 503 that closes.
    for (std::string_view received :
         {std::string_view(), std::string_view("GET /nope HTTP/1.1\r\nOrigin: x"),
          std::string_view("\x16\x03\x01\x02\x00"), std::string_view("GET /x HTTP/1.1\r\n\r")}) {
        // The last case lacks the final line feed of its blank line, so the head is not yet whole.
        EXPECT_EQ(refusal_response(received, kOrigin, kText), kPlain) << received;
    }
}

TEST(Refusal, AWholeHeadGetsItsCorsHeadersAndFraming) {
    // What a public path gets from cors_headers, for any origin.
    const std::string cors_public =
        "Access-Control-Allow-Origin: *\r\n"
        "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
        "Access-Control-Allow-Headers: Content-Type\r\n"
        "Access-Control-Allow-Private-Network: true\r\n";
    const std::string text_headers =
        "Content-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n";
    // Every refusal over HTTP/1.1 ends with this same tail.
    const std::string tail = "Content-Length: 6\r\nConnection: close\r\n\r\nbezet\n";

    // A body that has not arrived does not matter: the head decides.
    EXPECT_EQ(
        refusal_response("POST /print HTTP/1.1\r\nContent-Length: 90\r\n\r\n{", kOrigin, kText),
        "HTTP/1.1 503 Service Unavailable\r\n" + text_headers + cors_public + tail);
    // The header name is matched in any case, so a lower-case origin still admits the protected
    // path and is echoed with Vary.
    EXPECT_EQ(refusal_response("GET /opi/status HTTP/1.1\r\norigin: https://k.test\r\n\r\n",
                               kOrigin, kText),
              "HTTP/1.1 503 Service Unavailable\r\n" + text_headers +
                  "Access-Control-Allow-Origin: https://k.test\r\nVary: Origin\r\n"
                  "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                  "Access-Control-Allow-Headers: Content-Type\r\n"
                  "Access-Control-Allow-Private-Network: true\r\n" +
                  tail);
    // A protected path without the till's origin gets no CORS header.
    EXPECT_EQ(refusal_response("GET /opi/status HTTP/1.1\r\nOrigin: https://elders.test\r\n\r\n",
                               kOrigin, kText),
              kPlain);
    // An HTTP/1.0 HEAD is answered in 1.0 with no Connection header, as closing is that version's
    // default, and sends the length without the body.
    EXPECT_EQ(refusal_response("HEAD /x HTTP/1.0\r\n\r\n", kOrigin, kText),
              "HTTP/1.0 503 Service Unavailable\r\n" + text_headers + cors_public +
                  "Content-Length: 6\r\n\r\n");
}

}  // namespace
}  // namespace brisko
