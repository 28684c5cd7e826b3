/*
 * Builds what the shell's question and message boxes show. Button labels are picked from LocalText
 * pairs by `french`, and the box text goes through wrappable, which puts zero-width spaces into
 * long runs without blanks so the box can wrap them.
 */
#include "src/native/box_content.h"

#include "src/native/language.h"

namespace brisko {

namespace {

// The buttons speak the operator's language, as the system's own boxes do.
constexpr LocalText kYes{"Ja", "Oui"};
constexpr LocalText kNo{"Nee", "Non"};
constexpr LocalText kOk{"OK", "OK"};

BoxChoice choice(BoxButton button, const LocalText& text, bool french) {
    return {button, std::string(pick(text, french))};
}

constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

// rest is never empty here, because wrappable calls it only at an index inside the text.
bool is_wrap_place(std::string_view rest) {
    return rest.starts_with(kZeroWidthSpace) ||
           std::string_view(" \t\n\r\v\f").find(rest[0]) != std::string_view::npos;
}

}  // namespace

std::string wrappable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Continuation bytes (10xxxxxx) are copied but not counted, so run counts UTF-8
        // characters, not bytes.
        const bool starts_char = (byte & 0xC0) != 0x80;
        if (starts_char) {
            if (is_wrap_place(text.substr(i))) {
                run = 0;
            } else if (++run > kLongestUnbrokenRun) {
                out += kZeroWidthSpace;
                run = 1;
            }
        }
        out += text[i];
    }
    return out;
}

BoxContent question_box(std::string_view title, std::string_view question, bool french) {
    return {std::string(title),
            wrappable(question),
            BoxIcon::question,
            {choice(BoxButton::yes, kYes, french), choice(BoxButton::no, kNo, french)}};
}

BoxContent message_box(std::string_view title, std::string_view message, bool warning,
                       bool french) {
    return {std::string(title),
            wrappable(message),
            warning ? BoxIcon::warning : BoxIcon::information,
            {choice(BoxButton::ok, kOk, french)}};
}

}  // namespace brisko
