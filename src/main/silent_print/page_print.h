#pragma once

#include <QPageLayout>
#include <QPageRanges>
#include <QString>
#include <QUrl>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/silent_print/page_copy.h"
#include "main/silent_print/print_request.h"
#include "src/native/pdf_job.h"

namespace brisko {

// Why the shell did not take a print request, besides the refusals of print_request.h.
inline constexpr std::string_view kWindowClosing = "het venster sluit";
inline constexpr std::string_view kTooManyPrints = "te veel printopdrachten tegelijk";
inline constexpr std::string_view kNoWorker = "de printopdracht kon niet worden gestart";

// What asked for a print.
enum class PrintAsker {
    request,     // the page's __briskoPrint: printed by the shell, the page answered
    own_silent,  // the page's own window.print(), silently to the default printer
    own_dialog,  // the page's own window.print(), where the operator chose in the print dialog
};

// One print of a page, from the page's ask to the print system's answer. It carries the page as
// it was when it asked, so that nothing the page does afterwards reaches the print.
struct PagePrint {
    PrintAsker asker = PrintAsker::request;
    std::string label;             // the window of the page, for the log
    QUrl address;                  // of the page when it asked: where its copy's links lead
    PrintRequest request;          // the print request's number, printer and kind
    bool copy_taken = false;       // the copy has been asked for and the answer has come
    std::optional<PageCopy> copy;  // nothing: none was kept
    bool switched = false;         // the default printer was made the request's for the moment
    std::string printer;           // the print system's queue, when `file` is empty
    QString file;                  // a PDF file the operator chose instead of a printer
    QPageLayout layout;
    QPageRanges pages;  // empty: all
    std::vector<JobOption> options;
    std::string failure;  // why it did not print; "" while all goes well
};

// The script that answers the page that asked (the request's document only; "" when no page
// waits for an answer).
QString answer_script(const PagePrint& print);

// The log line of the print's outcome; "" when nothing is logged (a page's own print that went).
std::string outcome_log_line(const PagePrint& print);

// The log line of a page's own print that prints the page as it is now, for want of a copy.
std::string live_print_log_line(const PagePrint& print);

}  // namespace brisko
