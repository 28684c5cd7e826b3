/*
 * Checks the joined text and that failure boxes are warnings with one OK button, in both
 * languages.
 */
#include "src/native/error_dialog.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(ErrorText, ExplanationBlankLineDetail) {
    EXPECT_EQ(error_text("De PDF kon niet worden opgeslagen.", "schijf vol"),
              "De PDF kon niet worden opgeslagen.\n\nschijf vol");
    // An empty detail still gets the separating blank line.
    EXPECT_EQ(error_text("a", ""), "a\n\n");
    // Line ends and markup-like text in the detail pass through unchanged.
    EXPECT_EQ(error_text("a", "regel 1\nregel 2 <b>"), "a\n\nregel 1\nregel 2 <b>");
}

TEST(ErrorBox, WarningWithTheLanguagesTitleAndExplanationAndTheDetailUntranslated) {
    const struct {
        LocalText title;
        LocalText explanation;
        bool french;
        std::string expected_title;
        std::string expected_text;
        std::string ok;
    } cases[] = {
        {kTillFailedTitle, kTillFailedText, false, "Brisko POS",
         "De kassa kon niet worden geopend.\n\nWebEngine fout", "OK"},
        {kTillFailedTitle, kTillFailedText, true, "Brisko POS",
         "La caisse n'a pas pu être ouverte.\n\nWebEngine fout", "OK"},
        {kPdfFailedTitle, kPdfFailedText, false, "Opslaan als PDF",
         "De PDF kon niet worden opgeslagen.\n\nWebEngine fout", "OK"},
        {kPdfFailedTitle, kPdfFailedText, true, "Enregistrer en PDF",
         "Le PDF n'a pas pu être enregistré.\n\nWebEngine fout", "OK"},
    };
    for (const auto& c : cases) {
        const BoxContent box = error_box(c.title, c.explanation, "WebEngine fout", c.french);
        EXPECT_EQ(box.title, c.expected_title);
        EXPECT_EQ(box.text, c.expected_text);
        EXPECT_EQ(box.icon, BoxIcon::warning);
        ASSERT_EQ(box.buttons.size(), 1u);
        EXPECT_EQ(box.buttons[0].button, BoxButton::ok);
        // The OK label is the same in both languages.
        EXPECT_EQ(box.buttons[0].text, c.ok);
    }
}

}  // namespace
}  // namespace brisko
