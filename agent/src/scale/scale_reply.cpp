/*
 * Reads a serial scale's reply into a JSON object and writes such objects out. parse_scale_reply
 * keeps all bytes as hex under "raw" and takes the text between the first STX and the next CR. It
 * reads a "?" field as a status report and an all-digit field as grams. write_scale_reply writes
 * key by key so that floats such as "kg" go through plain_decimal.
 */
#include "scale/scale_reply.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "scale/decimal_number.h"

namespace brisko {

namespace {

constexpr char kStx = 0x02;
constexpr char kCr = 0x0D;

// The scale sets bit 0 of its status byte while the load still moves.
constexpr unsigned char kUnstableBit = 0x01;

void append_hex(std::string& out, unsigned char byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    // Upper nibble first, then lower: 0x0D gives "0D".
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
}

std::string hex_byte(unsigned char byte) {
    std::string out;
    append_hex(out, byte);
    return out;
}

// Every byte as two upper-case hex digits, separated by blanks.
std::string hex_bytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (!out.empty()) out.push_back(' ');
        append_hex(out, static_cast<unsigned char>(c));
    }
    return out;
}

bool all_digits(std::string_view field) {
    return std::ranges::all_of(field, [](char c) { return c >= '0' && c <= '9'; });
}

// The digits as grams; nothing when they do not fit 64 bits.
std::optional<std::uint64_t> grams_of(std::string_view digits) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t grams = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // grams*10+digit fits exactly when grams is at most (max-digit)/10. With
        // 1844674407370955161 the digit 5 still fits, giving the maximum; 6 does not.
        if (grams > (kMax - digit) / 10) return std::nullopt;
        grams = grams * 10 + digit;
    }
    return grams;
}

nlohmann::json no_weight_because(std::string raw, std::string_view reason) {
    return {{"raw", std::move(raw)}, {"reason", reason}, {"status", "no_weight"}};
}

}  // namespace

nlohmann::json parse_scale_reply(std::string_view bytes) {
    std::string raw = hex_bytes(bytes);

    const auto stx = bytes.find(kStx);
    if (stx == std::string_view::npos) return no_weight_because(std::move(raw), "geen STX");
    std::string_view field = bytes.substr(stx + 1);
    // An STX at the end, or right before a CR, leaves no field, and front() below needs one.
    if (field.empty() || field.front() == kCr) {
        return no_weight_because(std::move(raw), "onbekend antwoord");
    }
    field = field.substr(0, field.find(kCr));

    if (field.front() == '?') {
        // A lone "?" has status 0 and so reads as no_weight.
        const unsigned char status = field.size() > 1 ? static_cast<unsigned char>(field[1]) : 0;
        return {{"raw", std::move(raw)},
                {"status", (status & kUnstableBit) != 0 ? "unstable" : "no_weight"},
                {"statusByte", hex_byte(status)}};
    }

    if (!all_digits(field)) return no_weight_because(std::move(raw), "onbekend antwoord");
    const auto grams = grams_of(field);
    // Too many digits for 64 bits are reported as zero grams, not as an unknown reply.
    if (!grams || *grams == 0) {
        return {{"grams", 0}, {"raw", std::move(raw)}, {"status", "no_weight"}};
    }
    // E.g. "001250" gives 1250 grams and kg 1.25.
    return {{"grams", *grams},
            {"kg", static_cast<double>(*grams) / 1000.0},
            {"raw", std::move(raw)},
            {"status", "stable"}};
}

std::string write_scale_reply(const nlohmann::json& reply) {
    const auto json = [](const nlohmann::json& value) {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::string out = "{";
    // items() walks the keys in the object's order, which is alphabetical for nlohmann::json's
    // default std::map.
    for (const auto& [key, value] : reply.items()) {
        if (out.size() > 1) out.push_back(',');
        out += json(key);
        out.push_back(':');
        // Integers such as grams go through dump; kg 1.0 prints as "1.0" through plain_decimal.
        out += value.is_number_float() ? plain_decimal(value.get<double>()) : json(value);
    }
    out.push_back('}');
    return out;
}

}  // namespace brisko
