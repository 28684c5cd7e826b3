/*
 * Turns a Reply into the bytes of an HTTP/1.0 or 1.1 response, adding Content-Length and any
 * Connection header after the caller's headers.
 */
#include "http/response_writer.h"

#include <boost/beast/http/status.hpp>
#include <charconv>

namespace brisko {

std::string serialize_response(const Reply& reply, const HeaderList& headers,
                               const ResponseFraming& framing) {
    const auto reason =
        boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(reply.status));
    // Room for any uint16 status or size_t length in decimal.
    char numbers[24];

    std::string out;
    out.reserve(256 + reply.body.size());
    out.append(framing.version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ");
    auto end = std::to_chars(numbers, numbers + sizeof numbers, reply.status).ptr;
    out.append(numbers, end).push_back(' ');
    out.append(reason.data(), reason.size()).append("\r\n");
    for (const auto& [name, value] : headers) {
        out.append(name).append(": ").append(value).append("\r\n");
    }
    out.append("Content-Length: ");
    end = std::to_chars(numbers, numbers + sizeof numbers, reply.body.size()).ptr;
    out.append(numbers, end).append("\r\n");
    // Connection is written only against the version's default: 1.1 stays open unless told, 1.0
    // closes unless told.
    if (!framing.keep_alive && framing.version == 11) out.append("Connection: close\r\n");
    if (framing.keep_alive && framing.version == 10) out.append("Connection: keep-alive\r\n");
    out.append("\r\n");
    // HEAD still gets the body's Content-Length.
    if (!framing.head_only) out.append(reply.body);
    return out;
}

}  // namespace brisko
