#pragma once

#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisko {

// Why the shell does not print a request itself; the page then prints by itself.
inline constexpr std::string_view kNoPrinterGiven = "geen printer opgegeven";
inline constexpr std::string_view kSilentPrintOff = "stil printen staat uit";
inline constexpr std::string_view kPrinterUnknown = "printer niet gevonden in Windows";

// A print request as the page's address carries it.
struct PrintRequest {
    std::uint64_t id = 0;              // 0 when missing or not a number
    std::string printer;               // as received, for the log
    std::string soort;                 // the kind of print, for the log only
    std::string printer_name() const;  // `printer` without surrounding white space
};

// The request in the address of a print navigation.
PrintRequest read_print_request(const QUrl& address);

// The request number: decimal digits with an optional leading "+"; 0 for anything else,
// overflow included.
std::uint64_t parse_request_id(std::string_view text);

// True when both names are the same printer: equal but for the case of ASCII letters.
bool same_printer(std::string_view a, std::string_view b);

// The refusal that comes before any look at the printers: a request without number or printer,
// or silent printing off. Nothing when the request may go on.
std::optional<std::string_view> early_refusal(const PrintRequest& request, bool silent_print);

// The scripts that answer the page: print now, or print by yourself.
std::string print_run_script(std::uint64_t id);
std::string print_fail_script(std::uint64_t id);

// The log lines of a print and of a refusal.
std::string print_log_line(const PrintRequest& request);
std::string refusal_log_line(const PrintRequest& request, std::string_view reason);

}  // namespace brisko
