// Windows' error messages through the wide call: the runtime's std::system_category() asks for
// them in the ANSI code page, which garbles every letter outside it ("Acc\xe8s refus\xe9").

#include <windows.h>

#include <memory>

#include "common/system_error_text.h"
#include "common/wide_text.h"

namespace brisko {

namespace {

constexpr const char* kUnknown = "Unknown error code";

struct LocalFreer {
    void operator()(wchar_t* text) const { ::LocalFree(text); }
};

class WideSystemCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "system"; }
    std::string message(int code) const override { return system_error_text(code); }
    std::error_condition default_error_condition(int code) const noexcept override {
        return std::system_category().default_error_condition(code);
    }
};

}  // namespace

std::string system_error_text(int code) {
    wchar_t* raw = nullptr;
    // Language 0: the user's language when Windows has the message in it, else English.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalFreer> text(raw);
    if (length == 0 || !text) return kUnknown;
    std::wstring_view message(text.get(), length);
    // The messages end in a line break and mostly in a full stop; the callers go on after them.
    while (!message.empty() &&
           (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
        message.remove_suffix(1);
    }
    if (message.ends_with(L'.')) message.remove_suffix(1);
    if (message.empty()) return kUnknown;
    return from_wide(message);
}

std::error_code system_error_code(int code) {
    static const WideSystemCategory category;
    return {code, category};
}

}  // namespace brisko
