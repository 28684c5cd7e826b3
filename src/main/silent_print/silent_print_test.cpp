// The pure decisions of silent printing: the once-per-process mode, reading a print request, its
// early refusals, the texts for the page and the log, and the kept default printer.

#include <gtest/gtest.h>

#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>

#include "main/silent_print/default_printer_restore.h"
#include "main/silent_print/page_print_job.h"
#include "main/silent_print/print_request.h"
#include "main/silent_print/silent_print_decision.h"

namespace brisko {
namespace {

// "stil" is silent for any printer, and "venster" never is. "auto" is silent unless the default
// printer's name is empty or, once lower-cased, contains pdf, xps, onenote or fax; "Kantoor-FAX"
// is caught only because of that lower-casing. The log line repeats the mode and printer exactly
// as given.
TEST(SilentPrintDecision, ByPrintModeAndDefaultPrinter) {
    const struct {
        const char* printer;
        const char* mode;
        bool silent;
        const char* log_line;
    } cases[] = {
        {"Bon", "auto", true, "Printen: stil (instelling auto, standaardprinter 'Bon')"},
        {"Microsoft Print to PDF", "auto", false,
         "Printen: met printvenster (instelling auto, standaardprinter 'Microsoft Print to PDF')"},
        {"Microsoft XPS Document Writer", "auto", false,
         "Printen: met printvenster (instelling auto, standaardprinter 'Microsoft XPS Document "
         "Writer')"},
        {"OneNote (Desktop)", "auto", false,
         "Printen: met printvenster (instelling auto, standaardprinter 'OneNote (Desktop)')"},
        {"Kantoor-FAX", "auto", false,
         "Printen: met printvenster (instelling auto, standaardprinter 'Kantoor-FAX')"},
        // Lower-casing is not ASCII only: "Ｆ" lowers to "ｆ", which is no "f", but "É" does not
        // stop "fax" from being found.
        {"\xC3\x89PSON FAX", "auto", false,
         "Printen: met printvenster (instelling auto, standaardprinter '\xC3\x89PSON FAX')"},
        {"\xEF\xBC\xA6"
         "ax",
         "auto", true,
         "Printen: stil (instelling auto, standaardprinter '\xEF\xBC\xA6"
         "ax')"},
        {"", "auto", false, "Printen: met printvenster (instelling auto, standaardprinter '')"},
        {"Microsoft Print to PDF", "stil", true,
         "Printen: stil (instelling stil, standaardprinter 'Microsoft Print to PDF')"},
        {"", "stil", true, "Printen: stil (instelling stil, standaardprinter '')"},
        {"Bon", "venster", false,
         "Printen: met printvenster (instelling venster, standaardprinter 'Bon')"},
    };
    // Each case checks both the verdict and the full log line, so any change to the wording of the
    // decision line fails here.
    for (const auto& c : cases) {
        const SilentPrintDecision decision = decide_silent_print_for(c.printer, c.mode);
        EXPECT_EQ(decision.silent, c.silent) << c.printer << " / " << c.mode;
        EXPECT_EQ(decision.log_line, c.log_line);
    }
}

// Parameters are percent-decoded before they are stored. printer keeps its surrounding blanks and
// tabs for the log, while printer_name() trims them. Encoded "&" and "#" stay inside the value
// instead of splitting the query, and a missing parameter gives an empty string and id 0.
TEST(SilentPrintRequest, ReadFromTheAddress) {
    const struct {
        const char* address;
        std::uint64_t id;
        const char* printer;
        const char* printer_name;
        const char* soort;
    } cases[] = {
        {"https://print.x.invalid/?id=7&printer=Bon&soort=bon", 7, "Bon", "Bon", "bon"},
        {"https://print.x.invalid/?id=%2B12&printer=%20%20Keuken%09&soort=", 12, "  Keuken\t",
         "Keuken", ""},
        {"https://print.x.invalid/?printer=A%26B%20%23%201%20%C3%A9&id=3", 3, "A&B # 1 \xC3\xA9",
         "A&B # 1 \xC3\xA9", ""},
        {"https://print.x.invalid/?id=-1&printer=Bon", 0, "Bon", "Bon", ""},
        // A "+" in the address is a blank, so only an encoded plus sign reaches the number.
        {"https://print.x.invalid/?id=+12&printer=Bon", 0, "Bon", "Bon", ""},
        {"https://print.x.invalid/", 0, "", "", ""},
    };
    // The address is streamed with each failure so that the failing case can be found in the
    // table.
    for (const auto& c : cases) {
        const PrintRequest request = read_print_request(QUrl(QString::fromUtf8(c.address)));
        EXPECT_EQ(request.id, c.id) << c.address;
        EXPECT_EQ(request.printer, c.printer) << c.address;
        EXPECT_EQ(request.printer_name(), c.printer_name) << c.address;
        EXPECT_EQ(request.soort, c.soort) << c.address;
    }
}

// Accepted are only ASCII decimal digits after at most one '+'. The largest unsigned 64-bit value
// is the last that fits, and one more gives 0. "0" parses to 0 and so counts as no number at all,
// like every rejected text.
TEST(SilentPrintRequest, RequestNumber) {
    const struct {
        const char* text;
        std::uint64_t id;
    } cases[] = {
        {"1", 1},
        {"+42", 42},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615u},
        {"18446744073709551616", 0},
        {"99999999999999999999", 0},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"-1", 0},
        {"0", 0},
        {"++1", 0},
        {" 1", 0},
        {"1 ", 0},
        {"1.0", 0},
        {"0x1", 0},
        {"\xD9\xA1", 0},  // an Arabic-Indic one
    };
    // Each text is streamed on failure to identify its case.
    for (const auto& c : cases) EXPECT_EQ(parse_request_id(c.text), c.id) << c.text;
}

// Case is folded byte by byte for A to Z only. The lengths must match exactly, so a trailing blank
// already makes two names different, and multibyte letters are compared unchanged.
TEST(SilentPrintRequest, SamePrinterIgnoresOnlyAsciiCase) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Bon", "Bon", true},
        {"Bon", "bON", true},
        {"Keuken 2", "KEUKEN 2", true},
        {"Bon", "Bon ", false},
        {"Bon", "Bo", false},
        {"\xC3\x89tiket", "\xC3\x89TIKET", true},   // É itself unchanged
        {"\xC3\x89tiket", "\xC3\xA9tiket", false},  // É and é are different printers
        {"", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(same_printer(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// The requests are built directly rather than read from an address, so the blank-only printer
// reaches printer_name() untrimmed and must be trimmed to empty there.
TEST(SilentPrintRequest, EarlyRefusals) {
    const struct {
        std::uint64_t id;
        const char* printer;
        bool silent;
        std::optional<std::string_view> refusal;
    } cases[] = {
        {0, "Bon", true, "geen printer opgegeven"},
        {1, "", true, "geen printer opgegeven"},
        {1, " \t ", true, "geen printer opgegeven"},
        {0, "Bon", false, "geen printer opgegeven"},  // the missing printer comes first
        {1, "Bon", false, "stil printen staat uit"},
        {1, "Bon", true, std::nullopt},
    };
    // Aggregate order is id, printer, soort; soort plays no part in the refusal.
    for (const auto& c : cases) {
        const PrintRequest request{c.id, c.printer, "bon"};
        EXPECT_EQ(early_refusal(request, c.silent), c.refusal) << c.id << " '" << c.printer << "'";
    }
}

// Both scripts call the page's hook only when it exists. They print the id in full decimal, even 0
// and the 64-bit maximum. The log lines show the printer untrimmed, as the page sent it.
TEST(SilentPrintRequest, TextsForThePageAndTheLog) {
    const PrintRequest request{17, " Keuken ", "rapport"};
    EXPECT_EQ(print_run_script(17),
              "window.__BRISKO_PRINT_RUN__ && window.__BRISKO_PRINT_RUN__(17);");
    EXPECT_EQ(print_fail_script(0),
              "window.__BRISKO_PRINT_FAIL__ && window.__BRISKO_PRINT_FAIL__(0);");
    EXPECT_EQ(print_fail_script(18446744073709551615u),
              "window.__BRISKO_PRINT_FAIL__ && "
              "window.__BRISKO_PRINT_FAIL__(18446744073709551615);");
    EXPECT_EQ(print_log_line(request), "Printen (rapport) naar ' Keuken '");
    EXPECT_EQ(refusal_log_line(request, kPrinterUnknown),
              "Printen (rapport) naar ' Keuken ' niet via de app: printer niet gevonden in "
              "Windows \xE2\x80\x94 de kassa print zelf op de standaardprinter.");
}

// Control characters from the page are escaped to backslash sequences, so a newline in a printer
// name or soort cannot start a line that looks like a separate log entry.
TEST(SilentPrintRequest, PageValuesCannotForgeOrFloodTheLog) {
    const PrintRequest forged{1, "Bon\n2026-01-01 10:00:00 - Betaling geslaagd", "bon\r"};
    EXPECT_EQ(print_log_line(forged),
              "Printen (bon\\r) naar 'Bon\\n2026-01-01 10:00:00 - Betaling geslaagd'");
    // A printer name of a million characters is cut to 200 characters, and a closing marker is
    // added before the quote.
    const PrintRequest huge{2, std::string(1'000'000, 'x'), "bon"};
    EXPECT_EQ(print_log_line(huge),
              "Printen (bon) naar '" + std::string(200, 'x') + "\xE2\x80\xA6'");
    // Failure log lines escape the printer name in the same way.
    EXPECT_EQ(print_failure_log_line("Keu\nken", "weg"), "Printen naar 'Keu\\nken' mislukt: weg");
}

// SavedDefaultPrinter holds at most one name: store replaces any earlier one, and take hands it
// back once and leaves nothing behind.
TEST(SilentPrintSavedDefault, TakeLeavesNoneAndStoreReplaces) {
    SavedDefaultPrinter saved;
    EXPECT_EQ(saved.take(), std::nullopt);
    saved.store("Bon");
    saved.store("Keuken");
    EXPECT_EQ(saved.take(), "Keuken");
    EXPECT_EQ(saved.take(), std::nullopt);
    saved.store("");  // there was no default: still something to take, and empty
    EXPECT_EQ(saved.take(), "");
    EXPECT_EQ(saved.take(), std::nullopt);
}

}  // namespace
}  // namespace brisko
