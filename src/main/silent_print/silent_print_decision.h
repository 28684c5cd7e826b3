#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>

namespace brisko {

// Default printers whose name holds one of these words write files or faxes instead of paper, so
// "auto" does not print silently to them. The order does not matter.
inline constexpr std::array<std::string_view, 4> kVirtualPrinterWords = {"pdf", "xps", "onenote",
                                                                         "fax"};

// Whether the engine's printing goes without a dialog, and the line that says why.
struct SilentPrintDecision {
    bool silent = false;
    std::string log_line;
};

// The decision for a default printer named `default_printer` ("" when there is none) and the print
// mode "auto", "stil" or "venster".
SilentPrintDecision decide_silent_print_for(std::string_view default_printer,
                                            std::string_view print_mode);

// How long the decision waits for the default printer: a print system that does not answer counts
// as no default printer.
inline constexpr std::chrono::milliseconds kDecisionWait{3000};

// Whether printing through the engine is silent in this process: decided and logged on the first
// call, from the default printer and the print mode of that moment, and the same ever after.
// First puts back what an earlier run left to put back. Concurrent first calls wait for the one
// decision. Any thread.
bool decide_silent_print();

}  // namespace brisko
