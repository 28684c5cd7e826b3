/*
 * Checks that the update question and a failure detail cut only the server's parts to a shown
 * excerpt ending in an ellipsis, while the fixed Dutch wording around them stays whole.
 */
#include "update/update_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace brisko {
namespace {

const std::string kDots = "\xE2\x80\xA6";  // …
const std::string kQuestionEnd =
    "\n\nNu bijwerken? De kassa sluit ongeveer 10 seconden en start daarna vanzelf opnieuw.";

// Gives the numbers 1 to `count` joined by line feeds, with no trailing feed: 3 gives "1\n2\n3",
// and 0 gives an empty string.
std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i > 1 ? "\n" : "") + std::to_string(i);
    return text;
}

// Whatever the server's version and notes, the question keeps its own text; only the server's
// part is cut.
TEST(UpdateTexts, TheQuestionCutsTheServersTextsAndKeepsItsOwn) {
    const std::string notes_80 = numbered_lines(80);
    const std::string notes_5mb(5'000'000, 'n');
    const std::string version_2mb(2'000'000, '9');
    const struct {
        const char* what;
        std::string version;
        const std::string* notes;
        std::string shown_version;
        std::string shown_notes;
    } cases[] = {
        {"honest", "2.1.0", nullptr, "2.1.0", ""},
        {"80 lines of notes", "2.1.0", &notes_80, "2.1.0", numbered_lines(20) + kDots},
        {"5 MB of notes", "2.1.0", &notes_5mb, "2.1.0", std::string(1000, 'n') + kDots},
        {"2 MB version", version_2mb, nullptr, std::string(100, '9') + kDots, ""},
    };
    for (const auto& c : cases) {
        const std::string text = question_text(false, c.version, "2.0.16", c.notes);
        // A null notes pointer leaves out the heading entirely; any notes, even cut ones, follow
        // the "Nieuw:" heading and come before the closing question.
        const std::string notes = c.notes ? "\n\nNieuw:\n" + c.shown_notes : "";
        EXPECT_EQ(text, "Er is een nieuwe versie van Brisko POS: " + c.shown_version +
                            " (u heeft 2.0.16)." + notes + kQuestionEnd)
            << c.what;
    }
}

TEST(UpdateTexts, AQuotedDetailIsCut) {
    EXPECT_EQ(with_detail("Downloaden mislukt ({e})", "http://a/x: status code 404"),
              "Downloaden mislukt (http://a/x: status code 404)");
    // A detail of twenty million characters after a quote keeps the first 300 characters of the
    // whole detail, and a detail of 1000 line feeds keeps five, so a detail is cut by its lines as
    // well as by its characters.
    const std::string quoted =
        "Failed to read JSON: invalid string; last read: '\"" + std::string(20'000'000, 'a');
    EXPECT_EQ(with_detail("Onleesbaar antwoord van de updateserver ({e})", quoted),
              "Onleesbaar antwoord van de updateserver (" + quoted.substr(0, 300) + kDots + ")");
    EXPECT_EQ(with_detail("({e})", std::string(1000, '\n')),
              "(" + std::string(5, '\n') + kDots + ")");
}

}  // namespace
}  // namespace brisko
