// The Windows default printer of the signed-in user, through the spooler's own calls.

#include <windows.h>
// After windows.h:
#include <winspool.h>

#include <string>

#include "common/wide_text.h"
#include "src/native/default_printer.h"

namespace brisko {

std::string default_printer_name() {
    // First the size it needs, in UTF-16 units with the terminating zero.
    DWORD size = 0;
    ::GetDefaultPrinterW(nullptr, &size);
    if (size == 0) return "";
    std::wstring buffer(size, L'\0');
    if (!::GetDefaultPrinterW(buffer.data(), &size)) return "";
    // Up to the first zero unit; an unpaired surrogate becomes U+FFFD.
    return from_wide(std::wstring_view(buffer.c_str()));
}

Expected<std::string> read_default_printer() {
    return default_printer_name();
}

DefaultChange make_default_printer(std::string_view name) {
    const std::wstring wide = to_wide(name);
    return ::SetDefaultPrinterW(wide.c_str()) != 0 ? DefaultChange::done : DefaultChange::refused;
}

bool set_default_printer(std::string_view name) {
    return make_default_printer(name) == DefaultChange::done;
}

std::string own_default_printer() {
    return default_printer_name();
}

DefaultChange put_back_own_default(std::string_view own) {
    // There was no default printer: Windows cannot be given none again.
    if (own.empty()) return DefaultChange::done;
    return make_default_printer(own);
}

}  // namespace brisko
