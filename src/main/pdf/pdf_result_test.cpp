/*
 * Tests pdf_outcome's decision apart from acting on it. A saved file gives a log line and a file
 * to open, in either language. A failure gives a Dutch log line, nothing to open, and a one-button
 * warning box in the operator's language. The engine's text passes through unchanged.
 */
#include "main/pdf/pdf_result.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(PdfResult, SavedFileIsLoggedAndOpened) {
    const std::string path = "/home/kassa/Documenten/Brisko PDF/Brisko 2026-12-14 153012.pdf";
    // The language flag only changes the box, and a saved file has none, so both runs expect the
    // same outcome.
    for (const bool french : {false, true}) {
        const PdfOutcome outcome = pdf_outcome(PdfSaved{path}, french);
        EXPECT_EQ(outcome.log_line,
                  "PDF opgeslagen: /home/kassa/Documenten/Brisko PDF/Brisko 2026-12-14 153012.pdf");
        EXPECT_EQ(outcome.open, path);
        EXPECT_FALSE(outcome.box.has_value());
    }
}

TEST(PdfResult, EngineFailureText) {
    EXPECT_EQ(engine_failure(kEngineNoReason), "WebView2 meldde een fout (geen oorzaak opgegeven)");
    // The status is placed between the parentheses as given, whether it is the fixed no-reason
    // text or a code.
    EXPECT_EQ(engine_failure("0x80070005"), "WebView2 meldde een fout (0x80070005)");
}

TEST(PdfResult, FailureIsLoggedAndShownAsWarningInTheOperatorsLanguage) {
    const std::string error = "WebView2 meldde een fout (geen oorzaak opgegeven)";
    // Each case holds what the box must show in one language; the error inside it stays Dutch in
    // both.
    const struct {
        bool french;
        std::string title;
        std::string text;
        std::string ok;
    } cases[] = {
        {false, "Opslaan als PDF",
         "De PDF kon niet worden opgeslagen.\n\nWebView2 meldde een fout (geen oorzaak opgegeven)",
         "OK"},
        {true, "Enregistrer en PDF",
         "Le PDF n'a pas pu \xC3\xAAtre enregistr\xC3\xA9.\n\nWebView2 meldde een fout (geen "
         "oorzaak opgegeven)",
         "OK"},
    };
    for (const auto& c : cases) {
        const PdfOutcome outcome = pdf_outcome(PdfFailed{error}, c.french);
        // The log is Dutch whatever the operator reads.
        EXPECT_EQ(outcome.log_line,
                  "PDF opslaan mislukt: WebView2 meldde een fout (geen oorzaak opgegeven)");
        EXPECT_FALSE(outcome.open.has_value());
        ASSERT_TRUE(outcome.box.has_value());
        EXPECT_EQ(outcome.box->title, c.title);
        EXPECT_EQ(outcome.box->text, c.text);
        // A failure is always a warning with exactly one OK button, whatever the language.
        EXPECT_EQ(outcome.box->icon, BoxIcon::warning);
        ASSERT_EQ(outcome.box->buttons.size(), 1u);
        EXPECT_EQ(outcome.box->buttons[0].button, BoxButton::ok);
        EXPECT_EQ(outcome.box->buttons[0].text, c.ok);
    }
}

TEST(PdfResult, FailureTextIsShownAsItCame) {
    // Quotes, backslashes and a trailing newline must reach both the log and the box unescaped and
    // untrimmed.
    const std::string error = "Toegang geweigerd: \"C:\\Users\\kassa\\Documents\"\n";
    const PdfOutcome outcome = pdf_outcome(PdfFailed{error}, false);
    EXPECT_EQ(outcome.log_line, "PDF opslaan mislukt: " + error);
    ASSERT_TRUE(outcome.box.has_value());
    // The box text is the fixed sentence, a blank line, then the error as given.
    EXPECT_EQ(outcome.box->text, "De PDF kon niet worden opgeslagen.\n\n" + error);
}

}  // namespace
}  // namespace brisko
