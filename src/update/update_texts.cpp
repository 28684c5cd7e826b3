/*
 * Builds the update check's box texts. fill replaces each {name} in a language's pattern with its
 * value, and the helpers first cut long versions, notes and error details to excerpts.
 */
#include "update/update_texts.h"

namespace brisko {

// Scans left to right: at a '{' it tries every placeholder and keeps the last whose {name}
// matches, otherwise it copies one character. Values are never rescanned, and an unknown {x} stays
// as it is. For example, "a{e}b" with e="1" gives "a1b".
std::string fill(std::string_view pattern, std::initializer_list<Placeholder> values) {
    std::string text;
    while (!pattern.empty()) {
        const Placeholder* matched = nullptr;
        if (pattern.front() == '{') {
            for (const Placeholder& value : values) {
                const std::string key = "{" + std::string(value.name) + "}";
                if (pattern.starts_with(key)) matched = &value;
            }
        }
        if (matched != nullptr) {
            text.append(matched->value);
            pattern.remove_prefix(matched->name.size() + 2);
        } else {
            text += pattern.front();
            pattern.remove_prefix(1);
        }
    }
    return text;
}

std::string with_detail(std::string_view pattern, std::string_view detail) {
    return fill(pattern, {{"e", excerpt(detail, kDetailExcerpt)}});
}

std::string up_to_date_text(bool french, std::string_view running) {
    return fill(kUpToDate.in(french), {{"running", running}});
}

std::string question_text(bool french, std::string_view version, std::string_view running,
                          const std::string* notes) {
    // Absent notes give no suffix; present notes, even empty ones, bring the heading.
    const std::string suffix =
        notes != nullptr ? std::string(kNotesHeading) + excerpt(*notes, kNotesExcerpt) : "";
    return fill(
        kQuestion.in(french),
        {{"version", excerpt(version, kVersionExcerpt)}, {"running", running}, {"notes", suffix}});
}

// The check-failed line, a blank line, then the detail as given.
std::string failure_text(bool french, std::string_view detail) {
    return std::string(kCheckFailed.in(french)) + "\n\n" + std::string(detail);
}

}  // namespace brisko
