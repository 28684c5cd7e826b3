/*
 * Checks the routing helpers, reply builders and response writer against exact expected values, so
 * a change in header order, JSON layout or framing shows up here.
 */
#include "http/routing.h"

#include <gtest/gtest.h>

#include "http/response_writer.h"

namespace brisko {
namespace {

TEST(Routing, SplitTargetAtTheFirstQuestionMark) {
    // Each case is target, expected path, expected query; an encoded %3F is no split point, and a
    // target of only "?q" gives an empty path.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/printers?x=1", "/printers", "x=1"},
        {"/opi/status?id=7", "/opi/status", "id=7"},
        {"/a?b?c", "/a", "b?c"},
        {"/a?", "/a", ""},
        {"/a%3Fb", "/a%3Fb", ""},
        {"?q", "", "q"},
    };
    for (const auto& [target, path, query] : cases) {
        const auto split = split_target(target);
        EXPECT_EQ(split.path, path) << target;
        EXPECT_EQ(split.query, query) << target;
    }
}

TEST(Routing, ProtectedPaths) {
    // Protected means a literal, case-sensitive "/opi/" or "/scale/" prefix at the very start.
    for (const char* path : {"/opi/", "/opi/info", "/scale/", "/scale/weight"}) {
        EXPECT_TRUE(is_protected_path(path)) << path;
    }
    // Neither the bare names, an upper-case prefix, a relative path nor a doubled leading slash
    // counts.
    for (const char* path : {"/opi", "/scale", "/OPI/info", "/print", "", "opi/info", "//opi/x"}) {
        EXPECT_FALSE(is_protected_path(path)) << path;
    }
}

TEST(Routing, CorsHeaderLists) {
    // The three trailing headers are the same for public and protected lists; only the origin part
    // differs.
    const HeaderList common = {{"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
                               {"Access-Control-Allow-Headers", "Content-Type"},
                               {"Access-Control-Allow-Private-Network", "true"}};
    HeaderList public_list = {{"Access-Control-Allow-Origin", "*"}};
    public_list.insert(public_list.end(), common.begin(), common.end());
    HeaderList protected_list = {{"Access-Control-Allow-Origin", "https://k.test"},
                                 {"Vary", "Origin"}};
    protected_list.insert(protected_list.end(), common.begin(), common.end());

    // A public path gets "*" whether the origin is empty or foreign.
    EXPECT_EQ(cors_headers("/print", "", "https://k.test"), public_list);
    EXPECT_EQ(cors_headers("/x", "https://elders.test", "https://k.test"), public_list);
    EXPECT_EQ(cors_headers("/opi/info", "https://k.test", "https://k.test"), protected_list);
    // Matching is by exact bytes: a trailing slash on the origin is refused, as is a missing
    // origin on a protected path.
    EXPECT_EQ(cors_headers("/opi/info", "https://k.test/", "https://k.test"), std::nullopt);
    EXPECT_EQ(cors_headers("/scale/ports", "", "https://k.test"), std::nullopt);
    // An origin with a path can never match a browser's Origin header.
    EXPECT_EQ(cors_headers("/opi/info", "https://k.test", "https://k.test/kassa"), std::nullopt);
    // Raw bytes that happen to equal a non-ASCII allowed origin are not echoed into a header.
    EXPECT_EQ(cors_headers("/opi/info", "https://k\xC3\xA9.test", "https://k\xC3\xA9.test"),
              std::nullopt);
}

TEST(Routing, MethodIsUpperCased) {
    EXPECT_EQ(normalize_method("post"), "POST");
    EXPECT_EQ(normalize_method("Options"), "OPTIONS");
    // Only ASCII letters change; the UTF-8 bytes stay as they were.
    EXPECT_EQ(normalize_method("x-\xC3\xA9"), "X-\xC3\xA9");
}

TEST(Routing, ResponseHeadersComeBeforeTheCorsList) {
    const HeaderList cors = {{"Access-Control-Allow-Origin", "*"}};
    EXPECT_EQ(response_headers(text_reply(404, "x"), cors),
              (HeaderList{{"Content-Type", "text/plain; charset=utf-8"},
                          {"X-Content-Type-Options", "nosniff"},
                          {"Access-Control-Allow-Origin", "*"}}));
    EXPECT_EQ(
        response_headers(json_reply(200, nlohmann::json::object()), cors),
        (HeaderList{{"Content-Type", "application/json"}, {"Access-Control-Allow-Origin", "*"}}));
    // A reply with no content type adds nothing, so the CORS list comes back alone.
    EXPECT_EQ(response_headers(Reply{{}, {}, 200}, cors), cors);
    // An empty CORS list leaves just the reply's own headers.
    EXPECT_EQ(response_headers(forbidden_reply(), {}),
              (HeaderList{{"Content-Type", "text/plain; charset=utf-8"},
                          {"X-Content-Type-Options", "nosniff"}}));
}

TEST(Replies, BuildersWriteCompactSortedJsonAndALineFeed) {
    const auto reply =
        json_reply(200, nlohmann::json{{"b", 2}, {"a", 1}, {"kg", 1.0}, {"é", "\x1b"}});
    EXPECT_EQ(reply.body, "{\"a\":1,\"b\":2,\"kg\":1.0,\"\xC3\xA9\":\"\\u001b\"}\n");
    EXPECT_EQ(reply.content_type, "application/json");
    EXPECT_EQ(json_error_reply(409, "x").body, "{\"error\":\"x\"}\n");
    EXPECT_EQ(json_error_reply(409, "x").status, 409);
    const auto text = text_reply(503, "weg");
    EXPECT_EQ(text.body, "weg\n");
    EXPECT_EQ(text.content_type, "text/plain; charset=utf-8");
    // Bytes that are not UTF-8 do not break the reply.
    EXPECT_EQ(json_reply(200, nlohmann::json{{"n", "a\xFF"}}).body, "{\"n\":\"a\xEF\xBF\xBD\"}\n");
}

TEST(ResponseWriter, FramingFollowsTheRequest) {
    const Reply reply = text_reply(404, "404 page not found");
    const HeaderList headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    // Content-Length counts the line feed text_reply adds: 18 characters plus one makes 19.
    EXPECT_EQ(serialize_response(reply, headers, {11, true, false}),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\n"
              "Content-Length: 19\r\n\r\n404 page not found\n");
    // HEAD keeps the length but drops the body, and closing an HTTP/1.1 connection is announced.
    EXPECT_EQ(serialize_response(reply, {}, {11, false, true}),
              "HTTP/1.1 404 Not Found\r\nContent-Length: 19\r\nConnection: close\r\n\r\n");
    // HTTP/1.0 announces keep-alive, since that version closes unless told.
    EXPECT_EQ(serialize_response(Reply{{}, {}, 200}, {}, {10, true, false}),
              "HTTP/1.0 200 OK\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
    // An HTTP/1.0 response that closes needs no Connection header.
    EXPECT_EQ(serialize_response(Reply{{}, {}, 200}, {}, {10, false, false}),
              "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
}

}  // namespace
}  // namespace brisko
