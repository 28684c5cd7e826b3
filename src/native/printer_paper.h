#pragma once

#include <string>
#include <string_view>

#include "common/expected.h"

// The paper a printer prints on, as the print system describes it. One file per system:
// printer_paper_cups.cpp here.

namespace brisko {

// Lengths in points (1/72 inch), portrait.
struct PrinterPaper {
    double width = 0;
    double height = 0;
    // The margins to lay a page out with: the edges the printer cannot print on.
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    bool operator==(const PrinterPaper&) const = default;
};

// What a page is laid out on for a queue that describes no paper of its own (a raw queue): A4
// with 10 pt on every side.
inline constexpr PrinterPaper kUndescribedPaper{595, 842, 10, 10, 10, 10};

// The paper `printer` prints on by default with its margins, kUndescribedPaper when the queue
// describes none. The failure is the text that says why: no such printer (the raw jobs' "cannot
// open" text), or kNoAnswerText when the print system does not answer within a few seconds.
// Blocks for the print system: never on the event loop. Any thread.
Expected<PrinterPaper> printer_paper(std::string_view printer);

}  // namespace brisko
