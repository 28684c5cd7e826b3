// The spooler on Windows: winspool, each job of the data type "RAW" so that the bytes reach the
// printer unrendered.

#include <windows.h>
// After windows.h:
#include <winspool.h>

#include <string>
#include <vector>

#include "common/wide_text.h"
#include "printer/printer_list.h"
#include "printer/spooler.h"

namespace brisko {

namespace {

// The spooler's list of local printers and connections, at level 4 (name, server, attributes).
constexpr DWORD kEnumFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
constexpr DWORD kEnumLevel = 4;

// Closes the printer on every path on which it was opened.
class OpenPrinter {
  public:
    explicit OpenPrinter(const std::wstring& name) {
        if (!::OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &handle_, nullptr)) {
            handle_ = nullptr;
        }
    }
    ~OpenPrinter() {
        if (handle_ != nullptr) ::ClosePrinter(handle_);
    }
    OpenPrinter(const OpenPrinter&) = delete;
    OpenPrinter& operator=(const OpenPrinter&) = delete;

    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_ = nullptr;
};

}  // namespace

std::optional<std::string> print_raw(std::string_view printer, std::string_view data) {
    if (data.empty()) return std::string(kNoDataText);
    // A zero unit would end the name early, at another printer than the one asked for.
    if (printer.find('\0') != std::string_view::npos) return open_failed_text(printer);

    const OpenPrinter handle(to_wide(printer));
    if (handle.get() == nullptr) return open_failed_text(printer);

    std::wstring document_name = to_wide(kPrintJobName);
    std::wstring data_type = L"RAW";
    DOC_INFO_1W document{document_name.data(), nullptr, data_type.data()};
    if (::StartDocPrinterW(handle.get(), 1, reinterpret_cast<BYTE*>(&document)) == 0) {
        return job_failed_text(printer);
    }
    if (!::StartPagePrinter(handle.get())) {
        ::EndDocPrinter(handle.get());
        return page_failed_text(printer);
    }
    DWORD written = 0;
    // One write of the whole job; the count the spooler reports is not held against the length.
    const bool wrote = ::WritePrinter(handle.get(), const_cast<char*>(data.data()),
                                      static_cast<DWORD>(data.size()), &written);
    ::EndPagePrinter(handle.get());
    ::EndDocPrinter(handle.get());
    if (!wrote) return write_failed_text(printer);
    return std::nullopt;
}

PrinterNames list_printers() {
    DWORD needed = 0;
    DWORD count = 0;
    // Only the size this first call reports matters, not its result.
    ::EnumPrintersW(kEnumFlags, nullptr, kEnumLevel, nullptr, 0, &needed, &count);
    if (needed == 0) return {{}, std::nullopt};

    // Zero-filled and rounded up to whole 8-byte words, so the entries are aligned.
    std::vector<std::uint64_t> buffer((needed + 7) / 8, 0);
    const DWORD size = static_cast<DWORD>(buffer.size() * 8);
    if (!::EnumPrintersW(kEnumFlags, nullptr, kEnumLevel, reinterpret_cast<BYTE*>(buffer.data()),
                         size, &needed, &count)) {
        return {{}, std::string(kListFailedText)};
    }
    const auto* entries = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    std::vector<std::string> names;
    names.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        const wchar_t* name = entries[i].pPrinterName;
        names.push_back(name != nullptr ? from_wide(name) : std::string());
    }
    return {sort_printer_names(std::move(names)), std::nullopt};
}

}  // namespace brisko
