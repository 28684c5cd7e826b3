/*
 * Reads a print request from the query of a print navigation address and derives what silent
 * printing needs from it: a request number, a trimmed printer name, a printer-name comparison that
 * folds only ASCII case, the refusals that need no printer lookup, the scripts that answer the
 * page, and the log lines. A request number of 0 stands for missing or invalid, so early_refusal
 * treats it like a missing printer. The page-supplied printer and soort values reach the log only
 * through log_value.
 */
#include "main/silent_print/print_request.h"

#include <QString>
#include <limits>

#include "common/log_text.h"
#include "main/page_bridge/query_param.h"

namespace brisko {

namespace {

std::string param(const QUrl& address, const char* key) {
    return query_param(address, QString::fromLatin1(key)).toStdString();
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string PrintRequest::printer_name() const {
    return QString::fromStdString(printer).trimmed().toStdString();
}

PrintRequest read_print_request(const QUrl& address) {
    return {parse_request_id(param(address, "id")), param(address, "printer"),
            param(address, "soort")};
}

std::uint64_t parse_request_id(std::string_view text) {
    // Only one leading '+' is dropped. In "++1" the second '+' fails the digit test, and "+" alone
    // becomes empty and returns 0.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t id = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // This checks before multiplying, because id * 10 + digit fits only when id <= (max -
        // digit) / 10. For "18446744073709551616" the last step has id 1844674407370955161 and
        // digit 6, and (max - 6) / 10 is 1844674407370955160, so the result is 0. With digit 5 the
        // two values are equal, and the result is the maximum.
        if (id > (kMax - digit) / 10) return 0;
        id = id * 10 + digit;
    }
    return id;
}

bool same_printer(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

std::optional<std::string_view> early_refusal(const PrintRequest& request, bool silent_print) {
    // The check uses the trimmed name, so a printer given only as blanks counts as missing. The
    // missing number or printer is reported before silent printing being off.
    if (request.id == 0 || request.printer_name().empty()) return kNoPrinterGiven;
    if (!silent_print) return kSilentPrintOff;
    return std::nullopt;
}

std::string print_run_script(std::uint64_t id) {
    const std::string n = std::to_string(id);
    return "window.__BRISKO_PRINT_RUN__ && window.__BRISKO_PRINT_RUN__(" + n + ");";
}

std::string print_fail_script(std::uint64_t id) {
    const std::string n = std::to_string(id);
    return "window.__BRISKO_PRINT_FAIL__ && window.__BRISKO_PRINT_FAIL__(" + n + ");";
}

std::string print_log_line(const PrintRequest& request) {
    // Both values come from the page: escaped and cut, so that they cannot forge or flood the log.
    return "Printen (" + log_value(request.soort) + ") naar '" + log_value(request.printer) + "'";
}

std::string refusal_log_line(const PrintRequest& request, std::string_view reason) {
    return print_log_line(request) + " niet via de app: " + std::string(reason) +
           " \xE2\x80\x94 de kassa print zelf op de standaardprinter.";
}

}  // namespace brisko
