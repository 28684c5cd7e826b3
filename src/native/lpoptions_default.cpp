/*
 * Reads an lpoptions text line by line and keeps the name after the last line whose first word is
 * "Default".
 */
#include "src/native/lpoptions_default.h"

namespace brisko {

namespace {

// No newline here: lines are split before words, and the carriage return makes CRLF lines work.
constexpr std::string_view kBlanks = " \t\r";

// ASCII-only folding; a length mismatch rejects "Defaults" at once.
bool is_default_keyword(std::string_view word) {
    constexpr std::string_view kDefault = "default";
    if (word.size() != kDefault.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kDefault[i]) return false;
    }
    return true;
}

// The first word of `text`, which it takes off.
std::string_view next_word(std::string_view& text) {
    // "  Default Bon" gives "Default" and leaves " Bon" for the next call.
    const std::size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(start);
    // find_first_of gives npos for the last word, hence the size cap.
    const std::size_t end = std::min(text.find_first_of(kBlanks), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

}  // namespace

std::string default_in_lpoptions(std::string_view lpoptions) {
    std::string found;
    while (!lpoptions.empty()) {
        const std::size_t end = std::min(lpoptions.find('\n'), lpoptions.size());
        std::string_view line = lpoptions.substr(0, end);
        // Skips the newline too; the cap covers a last line without one.
        lpoptions.remove_prefix(std::min(end + 1, lpoptions.size()));
        // Only a first word of "Default" counts, so "# Default Keuken" is ignored.
        if (!is_default_keyword(next_word(line))) continue;
        // A later named line overwrites found; a nameless one keeps the earlier result.
        if (const std::string_view name = next_word(line); !name.empty()) found = name;
    }
    return found;
}

}  // namespace brisko
