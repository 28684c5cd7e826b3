/*
 * Reads and writes the one-line attempt record: attempts_today trusts the count only when the
 * first word is today's date, attempt_allowed weighs that count and the record's age against the
 * limits, and attempt_record_text writes the form that attempts_today reads back.
 */
#include "support/attempt_record.h"

#include <vector>

namespace brisko {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Splits on whitespace and stops after at_most words, so trailing text is never scanned; "d 2
// extra" with at_most 2 gives "d" and "2".
std::vector<std::string_view> words(std::string_view text, std::size_t at_most) {
    std::vector<std::string_view> found;
    std::size_t i = 0;
    while (found.size() < at_most) {
        while (i < text.size() && is_blank(text[i])) ++i;
        if (i == text.size()) break;
        const std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        found.push_back(text.substr(start, i - start));
    }
    return found;
}

// Overflow is checked after every digit, so "4294967296" fails at its last digit instead of
// wrapping; a lone "+" or any non-digit gives nothing.
std::optional<std::uint32_t> parse_u32(std::string_view word) {
    if (word.starts_with('+')) word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string local_date(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return std::string(text, n);
}

std::uint32_t attempts_today(std::string_view record, std::string_view today) {
    const std::vector<std::string_view> found = words(record, 2);
    if (found.size() < 2 || found[0] != today) return 0;
    return parse_u32(found[1]).value_or(0);
}

bool attempt_allowed(std::uint32_t attempts,
                     std::optional<std::chrono::milliseconds> since_written) {
    if (attempts >= kMaxAttemptsPerDay) return false;
    // A negative age means a modification time in the future and does not block; 599999 ms still
    // blocks, 600000 ms allows.
    if (since_written && *since_written >= std::chrono::milliseconds(0) &&
        *since_written < kAttemptPause) {
        return false;
    }
    return true;
}

std::string attempt_record_text(std::string_view today, std::uint64_t attempt) {
    return std::string(today) + " " + std::to_string(attempt);
}

}  // namespace brisko
