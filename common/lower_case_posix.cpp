#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <climits>
#include <cwchar>

#include "common/lower_case.h"

namespace brisko {

namespace {

// The C.UTF-8 locale for the whole process, made once: no ICU, glibc's own Unicode tables.
// Null when the system lacks it; then only ASCII letters are lower-cased.
locale_t utf8_locale() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

// Makes `locale` this thread's locale until the end of the scope: mbrtowc and wcrtomb have no
// locale argument.
class ThreadLocale {
  public:
    explicit ThreadLocale(locale_t locale) : previous_(::uselocale(locale)) {}
    ~ThreadLocale() { ::uselocale(previous_); }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

  private:
    locale_t previous_;
};

std::string lower_case_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

// Simple (1:1) case mapping, one character to one character, as towlower gives it: a name never
// changes length in characters, and special cases such as final sigma are not applied.
std::string lower_case_utf8(std::string_view text) {
    const locale_t locale = utf8_locale();
    if (locale == locale_t{}) return lower_case_ascii(text);
    const ThreadLocale scope(locale);

    std::string lower;
    lower.reserve(text.size());
    std::mbstate_t in{};
    std::size_t pos = 0;
    while (pos < text.size()) {
        wchar_t wide = 0;
        const std::size_t used = std::mbrtowc(&wide, text.data() + pos, text.size() - pos, &in);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            // A stray or cut-off byte is kept, and decoding starts afresh after it.
            lower.push_back(text[pos++]);
            in = std::mbstate_t{};
            continue;
        }
        const std::size_t length = used == 0 ? 1 : used;  // 0 means a NUL character, one byte
        char bytes[MB_LEN_MAX];
        std::mbstate_t out{};
        const std::size_t written = std::wcrtomb(
            bytes, static_cast<wchar_t>(::towlower_l(static_cast<wint_t>(wide), locale)), &out);
        if (written == static_cast<std::size_t>(-1)) {
            lower.append(text.substr(pos, length));
        } else {
            lower.append(bytes, written);
        }
        pos += length;
    }
    return lower;
}

}  // namespace brisko
