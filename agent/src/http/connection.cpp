#include "http/connection.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <limits>
#include <optional>

#include "http/request_head.h"
#include "http/response_writer.h"
#include "http/routing.h"
#include "http/socket_stream.h"

namespace brisko {

namespace http = boost::beast::http;
using Parser = http::request_parser<http::string_body>;

namespace {

constexpr std::string_view kTooLarge = "aanvraag te groot (hoogstens 1 MiB)";
constexpr std::string_view kMalformed = "ongeldige HTTP-aanvraag";

bool has_body(Parser& parser) {
    return parser.chunked() || parser.content_length().value_or(0) > 0;
}

bool expects_continue(const http::request<http::string_body>& request) {
    return boost::beast::iequals(request[http::field::expect], "100-continue");
}

// What one request comes to: the reply, its headers, and whether the connection may stay open.
struct Outcome {
    Reply reply;
    std::optional<HeaderList> cors;
    bool keep_alive;
};

class Connection {
  public:
    Connection(UniqueFd socket, const AgentHandle& handle, const ServerOptions& options)
        : stream_(std::move(socket), options.idle_limit), handle_(handle), options_(options) {}

    void run() {
        for (;;) {
            Parser parser;
            // Checked after the origin rule, below. (Beast 1.74 compares a length with an empty
            // limit wrongly, so "no limit" is the largest one.)
            parser.body_limit(std::numeric_limits<std::uint64_t>::max());
            stream_.begin_request(options_.max_body_bytes + options_.max_framing_bytes,
                                  buffer_.size(), options_.head_limit);
            boost::system::error_code ec;
            http::read_header(stream_, buffer_, parser, ec);
            if (ec) {
                answer_unreadable(ec);
                return;
            }
            const Outcome outcome = handle(parser);
            if (!send(parser, outcome) || !outcome.keep_alive) return;
        }
    }

  private:
    // Origin rule, bounds, OPTIONS, body, route: the reply to one request head.
    Outcome handle(Parser& parser) {
        const auto& request = parser.get();
        const auto target = split_target({request.target().data(), request.target().size()});
        auto cors = cors_headers(target.path, first_origin(request), handle_.allowed_origin);
        // A body left unread would be taken for the next request: such a connection closes.
        const bool reusable = request.keep_alive() && !has_body(parser);
        if (!cors) return {forbidden_reply(), std::nullopt, reusable};

        const std::string method =
            normalize_method({request.method_string().data(), request.method_string().size()});
        if (method == "OPTIONS") return {Reply{{}, {}, 200}, cors, reusable};

        const BodyRead body = read_body(parser);
        if (body == BodyRead::kTooLarge) return {text_reply(413, kTooLarge), cors, false};
        Reply reply =
            route_request(handle_, method, target.path, target.query, parser.get().body());
        return {std::move(reply), cors, body == BodyRead::kComplete && request.keep_alive()};
    }

    enum class BodyRead { kComplete, kPartial, kTooLarge };

    // Reads the body whole; after a read error the bytes read until then stand as the body.
    BodyRead read_body(Parser& parser) {
        if (!has_body(parser)) return BodyRead::kComplete;
        if (parser.content_length().value_or(0) > options_.max_body_bytes)
            return BodyRead::kTooLarge;
        if (expects_continue(parser.get()) && !stream_.write_all("HTTP/1.1 100 Continue\r\n\r\n")) {
            return BodyRead::kPartial;
        }
        parser.body_limit(options_.max_body_bytes);
        stream_.set_deadline(options_.body_limit);
        boost::system::error_code ec;
        http::read(stream_, buffer_, parser, ec);
        // Past the body's bound, or past the request's whole budget in chunk framing, extensions
        // or trailers.
        if (ec == http::error::body_limit || ec == http::error::buffer_overflow) {
            return BodyRead::kTooLarge;
        }
        return ec ? BodyRead::kPartial : BodyRead::kComplete;
    }

    bool send(const Parser& parser, const Outcome& outcome) {
        const auto& request = parser.get();
        static const HeaderList kNoCors;
        const HeaderList headers =
            response_headers(outcome.reply, outcome.cors ? *outcome.cors : kNoCors);
        const ResponseFraming framing{request.version() == 10 ? 10u : 11u, outcome.keep_alive,
                                      request.method() == http::verb::head};
        return stream_.write_all(serialize_response(outcome.reply, headers, framing));
    }

    // A request head that could not be read: a peer that left or went quiet gets nothing, a
    // malformed or oversized head a short refusal.
    void answer_unreadable(const boost::system::error_code& ec) {
        if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
            ec == boost::asio::error::eof || ec == boost::asio::error::timed_out ||
            ec.category() == boost::system::system_category()) {
            return;
        }
        const Reply reply = ec == http::error::header_limit || ec == http::error::buffer_overflow
                                ? text_reply(431, "aanvraagkoppen te groot")
                                : text_reply(400, kMalformed);
        stream_.write_all(serialize_response(reply, response_headers(reply, {}),
                                             ResponseFraming{11, false, false}));
    }

    SocketStream stream_;
    boost::beast::flat_buffer buffer_;
    const AgentHandle& handle_;
    const ServerOptions& options_;
};

}  // namespace

void serve_connection(UniqueFd socket, const AgentHandle& handle, const ServerOptions& options) {
    Connection(std::move(socket), handle, options).run();
}

}  // namespace brisko
