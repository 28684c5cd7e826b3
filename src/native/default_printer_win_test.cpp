// The Windows default printer through the spooler. The printers come from the machine: under
// Wine, from the CUPS queues its spooler sees (the Windows leg runs this with a cupsd of its own
// holding two queues, one with a non-ASCII name).

#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "common/wide_text.h"
#include "src/native/default_printer.h"

namespace brisko {
namespace {

std::vector<std::string> spooler_printers() {
    DWORD needed = 0;
    DWORD count = 0;
    ::EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed,
                    &count);
    std::vector<std::uint64_t> buffer((needed + 7) / 8 + 1);
    std::vector<std::string> names;
    if (!::EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4,
                         reinterpret_cast<BYTE*>(buffer.data()),
                         static_cast<DWORD>(buffer.size() * 8), &needed, &count)) {
        return names;
    }
    const auto* entries = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) names.push_back(from_wide(entries[i].pPrinterName));
    return names;
}

TEST(DefaultPrinterWindows, UnknownPrinterIsRefusedAndChangesNothing) {
    const std::string before = default_printer_name();
    EXPECT_FALSE(set_default_printer("Brisko-geen-printer-\xC3\xA9"));
    EXPECT_EQ(default_printer_name(), before);
}

TEST(DefaultPrinterWindows, SetAndReadBackEveryPrinter) {
    const auto printers = spooler_printers();
    if (printers.size() < 2) GTEST_SKIP() << "needs two printers in the spooler";
    const std::string before = default_printer_name();
    for (const auto& name : printers) {
        ASSERT_TRUE(set_default_printer(name)) << name;
        EXPECT_EQ(default_printer_name(), name);
    }
    if (!before.empty()) set_default_printer(before);
}

}  // namespace
}  // namespace brisko
