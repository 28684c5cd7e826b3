/*
 * Converts the length header of a framed message between bytes and a number, and reads the framing
 * setting that picks the layout. The framing is copied under opi.mutex, so each frame uses the
 * setting in force at that moment.
 */
#include "opi/framing/frame_header.h"

#include <limits>
#include <mutex>

#include "opi/framing/frame.h"

namespace brisko {

std::string current_framing(OpiShared& opi) {
    std::lock_guard lock(opi.mutex);
    return opi.state.framing;
}

std::size_t header_size(std::string_view framing) {
    return framing == "len2" ? 2 : 4;
}

std::uint32_t decode_header(std::string_view framing, std::string_view header) {
    std::uint32_t length = 0;
    if (framing == "len4le") {
        // Little-endian: the last byte is the most significant, so it is shifted in first. The
        // bytes 10 00 00 00 give 16.
        for (std::size_t i = header.size(); i > 0; --i) {
            length = (length << 8) | static_cast<unsigned char>(header[i - 1]);
        }
    } else {
        // Big-endian: under len2 the bytes 01 00 give 256.
        for (const char byte : header) length = (length << 8) | static_cast<unsigned char>(byte);
    }
    return length;
}

Expected<std::string> encode_header(std::string_view framing, std::size_t length) {
    if (framing == "geen") return std::string();
    const std::size_t size = header_size(framing);
    // The header width sets the limit: 65535 for len2 and 4294967295 for the four-byte framings.
    const std::uint64_t limit = size == 2 ? std::numeric_limits<std::uint16_t>::max()
                                          : std::numeric_limits<std::uint32_t>::max();
    if (length > limit) {
        return Failure{"bericht van " + std::to_string(length) + " bytes past niet in de kop van " +
                       std::string(framing) + " (hoogstens " + std::to_string(limit) + ")"};
    }
    std::string header(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // A length of 300 (0x012C) under len2 takes shifts 8 then 0, giving 01 2C. Under len4le
        // the shifts are 0, 8, 16 and 24, giving 2C 01 00 00.
        const std::size_t shift = 8 * (framing == "len4le" ? i : size - 1 - i);
        header[i] = static_cast<char>((length >> shift) & 0xFF);
    }
    return header;
}

}  // namespace brisko
