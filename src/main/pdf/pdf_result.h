#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/native/message_box.h"

// How a save ends: the file, or why there is none. Deciding what that means (log line, file to
// open, box) is kept apart from doing it.

namespace brisko {

class App;

struct PdfSaved {
    std::string path;
};

struct PdfFailed {
    std::string error;  // Dutch, or the engine's own words
};

using PdfResult = std::variant<PdfSaved, PdfFailed>;

// The engine's status for a save it did not make: all our engine says about it is "false".
inline constexpr std::string_view kEngineNoReason = "geen oorzaak opgegeven";

// The failure text of an engine that reported `status` instead of a saved file.
std::string engine_failure(std::string_view status);

// What a result means for the operator.
struct PdfOutcome {
    std::string log_line;
    std::optional<std::string> open;  // the file to show in the PDF viewer
    std::optional<BoxContent> box;    // the warning to show
};

// The outcome of `result` with the box in French when `french`, else Dutch.
PdfOutcome pdf_outcome(const PdfResult& result, bool french);

// Logs the result, then opens the file or shows the warning (owned by the first existing
// window; waits until it is closed). Event-loop thread.
void pdf_result(const App& app, const PdfResult& result);

}  // namespace brisko
