/*
 * Answers the print routes. handle_print refuses in a fixed order: a method other than POST (405),
 * a body read_print_request cannot read (400), then an empty printer name (400). Only after that
 * does it hand the printer and data to the platform's print_raw. handle_printers returns
 * list_printers' names as JSON, or its error text as a 500.
 */
#include "printer/print_routes.h"

#include <string>

#include "common/log_text.h"
#include "printer/print_request.h"
#include "printer/spooler.h"

namespace brisko {

namespace {

constexpr std::string_view kOnlyPostText = "alleen POST";
constexpr std::string_view kBadRequestText = "ongeldige aanvraag";
constexpr std::string_view kNoPrinterText = "geen printer opgegeven";

std::string print_failed_line(std::string_view printer, std::string_view error) {
    return "Printen mislukt naar '" + log_value(printer) + "': " + log_value(error);
}

}  // namespace

Reply handle_print(const LogCallback& log, std::string_view method, std::string_view body) {
    if (method != "POST") return text_reply(405, kOnlyPostText);
    const auto request = read_print_request(body);
    if (!request) return text_reply(400, kBadRequestText);
    // Not trimmed: a name of blanks goes to the spooler, which cannot find it.
    if (request->printer.empty()) return text_reply(400, kNoPrinterText);

    // A failure text is logged once and also sent as the 500 body.
    if (const auto error = print_raw(request->printer, request->data)) {
        log(print_failed_line(request->printer, *error));
        return text_reply(500, *error);
    }
    return json_reply(200, {{"success", true}});
}

Reply handle_printers() {
    const PrinterNames printers = list_printers();
    if (printers.error) return text_reply(500, *printers.error);
    return json_reply(200, {{"printers", printers.names}});
}

}  // namespace brisko
