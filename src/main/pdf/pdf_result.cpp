#include "main/pdf/pdf_result.h"

#include <filesystem>

#include "common/log.h"
#include "src/native/dialog_owner.h"
#include "src/native/error_dialog.h"
#include "src/native/language.h"
#include "src/native/shell_open.h"

namespace brisko {

namespace {

// The path as the system writes paths: its own separators.
std::string native_path(const std::string& path) {
    return std::filesystem::path(path).make_preferred().string();
}

}  // namespace

std::string engine_failure(std::string_view status) {
    return "WebView2 meldde een fout (" + std::string(status) + ")";
}

PdfOutcome pdf_outcome(const PdfResult& result, bool french) {
    if (const auto* saved = std::get_if<PdfSaved>(&result)) {
        const std::string path = native_path(saved->path);
        return {"PDF opgeslagen: " + path, path, std::nullopt};
    }
    const std::string& error = std::get<PdfFailed>(result).error;
    return {"PDF opslaan mislukt: " + error, std::nullopt,
            error_box(kPdfFailedTitle, kPdfFailedText, error, french)};
}

void pdf_result(const App& app, const PdfResult& result) {
    const PdfOutcome outcome = pdf_outcome(result, is_french_ui());
    write_log(outcome.log_line);
    // The viewer's own trouble is its business: the file is saved either way.
    if (outcome.open) shell_open(*outcome.open);
    if (outcome.box) run_box(first_existing_window(app), *outcome.box);
}

}  // namespace brisko
