/*
 * Checks parse_scale_reply and write_scale_reply together: received bytes built from hex text go
 * through the parser and then the writer, and the written JSON is compared whole. The answer cases
 * cover weights, status answers after '?', noise around the answer and unreadable input. The
 * kilogram tests take out the "kg" text and check that it has no exponent and reads back as the
 * grams divided by 1000.
 */
#include "scale/scale_reply.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace brisko {
namespace {

// The text of the "kg" member as it goes out.
std::string kilograms_of(const nlohmann::json& reply) {
    const auto text = write_scale_reply(reply);
    const auto start = text.find(R"("kg":)");
    // Replies without a weight, such as no_weight or unstable, have no "kg" member and give the
    // empty text.
    if (start == std::string::npos) return "";
    // 5 is the length of "kg": so value points at the number's first character.
    const auto value = start + 5;
    // The writer keeps keys in order (grams, kg, raw, status), so in these replies a comma follows
    // the number and ends it.
    return text.substr(value, text.find(',', value) - value);
}

// "02 30 0D" → the three bytes.
std::string bytes(std::string_view hex) {
    std::string out;
    // Pairs of hex digits one space apart: each pair starts 3 characters after the last, and i + 1
    // < size keeps a pair whole; "02 30 0D" (8 characters) gives i = 0, 3, 6 and three bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3) {
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

TEST(ScaleReply, Answers) {
    // Each case is the received bytes in hex and the exact reply text the writer must give for
    // them.
    const std::pair<const char*, const char*> cases[] = {
        {"02 30 30 31 32 33 34 0D",
         R"({"grams":1234,"kg":1.234,"raw":"02 30 30 31 32 33 34 0D","status":"stable"})"},
        {"02 30 30 31 30 30 30 0D",
         R"({"grams":1000,"kg":1.0,"raw":"02 30 30 31 30 30 30 0D","status":"stable"})"},
        {"02 30 30 30 30 30 35 0D",
         R"({"grams":5,"kg":0.005,"raw":"02 30 30 30 30 30 35 0D","status":"stable"})"},
        {"02 30 30 30 30 30 0D",
         R"({"grams":0,"raw":"02 30 30 30 30 30 0D","status":"no_weight"})"},
        // noise around the answer stays in raw; the answer ends at the first CR after the STX
        {"41 0D 02 35 0D 0A 02",
         R"({"grams":5,"kg":0.005,"raw":"41 0D 02 35 0D 0A 02","status":"stable"})"},
        // no CR: the answer is what arrived
        {"02 31 32", R"({"grams":12,"kg":0.012,"raw":"02 31 32","status":"stable"})"},
        // leading zeros do not count towards the 64-bit limit
        {"02 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 37 0D",
         R"({"grams":7,"kg":0.007,"raw":"02 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 37 0D","status":"stable"})"},
        // 2^64: too many grams
        {"02 31 38 34 34 36 37 34 34 30 37 33 37 30 39 35 35 31 36 31 36 0D",
         R"({"grams":0,"raw":"02 31 38 34 34 36 37 34 34 30 37 33 37 30 39 35 35 31 36 31 36 0D","status":"no_weight"})"},
        // status answers
        {"02 3F 41 0D", R"({"raw":"02 3F 41 0D","status":"unstable","statusByte":"41"})"},
        {"02 3F 40 0D", R"({"raw":"02 3F 40 0D","status":"no_weight","statusByte":"40"})"},
        {"02 3F 0D", R"({"raw":"02 3F 0D","status":"no_weight","statusByte":"00"})"},
        {"02 3F", R"({"raw":"02 3F","status":"no_weight","statusByte":"00"})"},
        {"02 3F FF 0D", R"({"raw":"02 3F FF 0D","status":"unstable","statusByte":"FF"})"},
        {"02 3F 41 31 32 0D",
         R"({"raw":"02 3F 41 31 32 0D","status":"unstable","statusByte":"41"})"},
        // unreadable answers
        {"30 30 0D", R"({"raw":"30 30 0D","reason":"geen STX","status":"no_weight"})"},
        {"02 0D", R"({"raw":"02 0D","reason":"onbekend antwoord","status":"no_weight"})"},
        {"0D 02", R"({"raw":"0D 02","reason":"onbekend antwoord","status":"no_weight"})"},
        {"02 20 31 32 0D",
         R"({"raw":"02 20 31 32 0D","reason":"onbekend antwoord","status":"no_weight"})"},
        {"02 2B 31 0D",
         R"({"raw":"02 2B 31 0D","reason":"onbekend antwoord","status":"no_weight"})"},
        {"02 02 31 0D",
         R"({"raw":"02 02 31 0D","reason":"onbekend antwoord","status":"no_weight"})"},
        {"02 31 3F 0D",
         R"({"raw":"02 31 3F 0D","reason":"onbekend antwoord","status":"no_weight"})"},
    };
    for (const auto& [hex, json] : cases) {
        // The hex is streamed on a mismatch so the failing case is named.
        EXPECT_EQ(write_scale_reply(parse_scale_reply(bytes(hex))), json) << hex;
    }
}

TEST(ScaleReply, KilogramsWithoutExponent) {
    // The shortest decimals that read back as the same number, with a fraction, at every size.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {1, "0.001"},
        {5, "0.005"},
        {10, "0.01"},
        {999, "0.999"},
        {1000, "1.0"},
        {1001, "1.001"},
        {100000, "100.0"},
        {123456789, "123456.789"},
        {9007199254740992, "9007199254740.992"},  // 2^53
        {9007199254740993, "9007199254740.992"},  // not a double: read as 2^53
        {123456789012345678, "123456789012345.69"},
        {999999999999999999, "1000000000000000.0"},
        {1000000000000000000, "1000000000000000.0"},
        {1111111111111111111, "1111111111111111.1"},
        {10000000000000000000u, "10000000000000000.0"},
        {18446744073709551615u, "18446744073709552.0"},
    };
    for (const auto& [grams, kg] : cases) {
        // The weight's digits framed by STX and CR, the plainest stable answer.
        const auto digits = std::to_string(grams);
        EXPECT_EQ(kilograms_of(parse_scale_reply("\x02" + digits + "\r")), kg) << grams;
    }
}

TEST(ScaleReply, KilogramsReadBackAtEveryPowerOfTwoAndTen) {
    std::vector<std::uint64_t> weights = {UINT64_MAX};
    // The bound keeps power * 10 within 64 bits: the last power is 10^18, so 10^19 - 1 is the
    // largest weight this loop adds.
    for (std::uint64_t power = 1; power <= UINT64_MAX / 10; power *= 10) {
        weights.insert(weights.end(), {power, power + 1, power * 10 - 1});
    }
    // Shifts 1 to 63 give every power of two a 64-bit value can hold; 2^64 - 1 is already in the
    // list.
    for (int shift = 1; shift < 64; ++shift) {
        const std::uint64_t power = std::uint64_t{1} << shift;
        weights.insert(weights.end(), {power - 1, power, power + 1});
    }
    for (const auto grams : weights) {
        const auto text = kilograms_of(parse_scale_reply("\x02" + std::to_string(grams) + "\r"));
        // digits, one point, digits on both sides
        const auto point = text.find('.');
        // Only digits and points may appear, which rules out an exponent and a sign.
        EXPECT_EQ(text.find_first_not_of("0123456789."), std::string::npos) << grams << " " << text;
        EXPECT_TRUE(point > 0 && point != std::string::npos && point + 1 < text.size() &&
                    text.find('.', point + 1) == std::string::npos)
            << grams << " " << text;
        double read_back = 0;
        std::from_chars(text.data(), text.data() + text.size(), read_back);
        // Compared with the double of the grams divided by 1000, so a weight above 2^53 is judged
        // after rounding to the nearest double, as with 2^53 + 1 in the test above.
        EXPECT_EQ(read_back, static_cast<double>(grams) / 1000.0) << grams << " " << text;
    }
}

// The STX is its own literal because "\x02" followed directly by "1" would read as one longer hex
// escape.
TEST(ScaleReply, LargestWeight) {
    // 2^64 - 1 grams still fit.
    const auto reply = parse_scale_reply(
        "\x02"
        "18446744073709551615\r");
    // 2^64 - 1 must come back as an unsigned 64-bit number with no loss on the way through the
    // JSON object.
    EXPECT_EQ(reply["grams"].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_EQ(reply["status"], "stable");
}

}  // namespace
}  // namespace brisko
