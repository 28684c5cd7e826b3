#pragma once

// Test support: single-quoted PowerShell strings in UTF-8 text read back the way PowerShell's
// tokenizer reads them: the string ends at the first single quote (the apostrophe or one of
// U+2018 to U+201B) that is not doubled, and a doubled one stands for one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brisko::testing {

// The length in bytes of the single quote at `at`; 0 for any other character.
inline std::size_t single_quote_at(std::string_view text, std::size_t at) {
    if (at < text.size() && text[at] == '\'') return 1;
    if (at + 3 > text.size() || text.substr(at, 2) != "\xE2\x80") return 0;
    const auto last = static_cast<unsigned char>(text[at + 2]);
    return last >= 0x98 && last <= 0x9B ? 3 : 0;
}

struct QuotedString {
    std::string value;
    std::size_t end = 0;  // the position after the closing quote
};

// The single-quoted string that starts right after the first `marker` in `text`; nothing when
// the marker is missing, no quote follows it, or the string is never closed.
inline std::optional<QuotedString> quoted_after(std::string_view text, std::string_view marker) {
    const std::size_t found = text.find(marker);
    if (found == std::string_view::npos) return std::nullopt;
    std::size_t at = found + marker.size();
    const std::size_t opening = single_quote_at(text, at);
    if (opening == 0) return std::nullopt;
    at += opening;
    QuotedString quoted;
    while (at < text.size()) {
        const std::size_t quote = single_quote_at(text, at);
        if (quote == 0) {
            quoted.value += text[at++];
            continue;
        }
        if (text.substr(at + quote, quote) != text.substr(at, quote)) {
            quoted.end = at + quote;
            return quoted;
        }
        quoted.value += text.substr(at, quote);
        at += 2 * quote;
    }
    return std::nullopt;
}

}  // namespace brisko::testing
