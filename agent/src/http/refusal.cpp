/*
 * Answers a connection that gets no worker with a 503: refuse_connection takes the bytes already
 * pending, and refusal_response parses them once, copying the version, HEAD handling and CORS
 * headers only when a whole head arrived.
 */
#include "http/refusal.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "http/reply.h"
#include "http/request_head.h"
#include "http/response_writer.h"
#include "http/routing.h"
#include "http/socket_stream.h"

namespace brisko {

namespace http = boost::beast::http;

namespace {

// As much as a request head may hold.
constexpr std::size_t kHeadBytes = 8 * 1024;

}  // namespace

std::string refusal_response(std::string_view received, std::string_view allowed_origin,
                             std::string_view text) {
    const Reply reply = text_reply(503, text);
    http::request_parser<http::empty_body> parser;
    // Past 8 KiB the parser stops with an error, and the head counts as unread.
    parser.header_limit(kHeadBytes);
    boost::system::error_code ec;
    // The error itself is not looked at; only whether the head came whole decides which answer is
    // built.
    parser.put(boost::asio::buffer(received.data(), received.size()), ec);
    if (!parser.is_header_done()) {
        return serialize_response(reply, response_headers(reply, {}), {11, false, false});
    }
    const auto& request = parser.get();
    const auto target = split_target({request.target().data(), request.target().size()});
    // A protected path with a foreign origin still gets the 503, only without CORS headers.
    const auto cors = cors_headers(target.path, first_origin(request), allowed_origin);
    // keep_alive is always false here, so the connection closes after the answer.
    const ResponseFraming framing{request.version() == 10 ? 10u : 11u, false,
                                  request.method() == http::verb::head};
    return serialize_response(reply, response_headers(reply, cors.value_or(HeaderList{})), framing);
}

void refuse_connection(UniqueFd socket, std::string_view allowed_origin, std::string_view text) {
    const std::string received = receive_pending(socket.get(), kHeadBytes);
    send_without_waiting(socket.get(), refusal_response(received, allowed_origin, text));
}

}  // namespace brisko
