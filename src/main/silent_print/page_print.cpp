/*
 * Derives, from a finished PagePrint, the script that answers the asking page and the log lines of
 * the print's outcome.
 */
#include "main/silent_print/page_print.h"

#include "main/page_bridge/page_copy_script.h"
#include "main/silent_print/page_print_job.h"

namespace brisko {

QString answer_script(const PagePrint& print) {
    // Only a print request whose copy was kept has a document to answer; the script is bound to
    // that document by the copy's time origin.
    if (print.asker != PrintAsker::request || !print.copy) return {};
    const std::string script = print.failure.empty() ? print_run_script(print.request.id)
                                                     : print_fail_script(print.request.id);
    return in_document(print.copy->time_origin, QString::fromStdString(script));
}

namespace {

std::string destination(const PagePrint& print) {
    return print.file.isEmpty() ? print.printer : print.file.toStdString();
}

}  // namespace

std::string outcome_log_line(const PagePrint& print) {
    if (print.asker == PrintAsker::request) {
        return print.failure.empty() ? print_log_line(print.request)
                                     : refusal_log_line(print.request, print.failure);
    }
    if (print.failure.empty()) return {};
    return print_failure_log_line(destination(print), print.failure);
}

std::string live_print_log_line(const PagePrint& print) {
    // Without a copy, the reason logged is kPageNotCopied.
    return live_page_log_line(destination(print),
                              print.copy ? std::string_view(print.copy->failure) : kPageNotCopied);
}

}  // namespace brisko
