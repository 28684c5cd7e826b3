#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts from outside (release notes, versions, error details) shown in a box: cut before the box
// is laid out, so that a box never grows beyond the screen and never takes the event loop long.

namespace brisko {

// How much of a text a box shows: at most `lines` lines as the box wraps them and at most
// `chars` characters.
struct ExcerptBound {
    std::size_t lines;
    std::size_t chars;
};

// How many columns a box line is counted with. Boxes are at least this wide on the smallest
// screens the till runs on, so a counted line never wraps into more than one.
inline constexpr std::size_t kExcerptLineColumns = 50;

// A quoted error detail.
inline constexpr ExcerptBound kDetailExcerpt{6, 300};

// The start of `text` (as UTF-8, malformed bytes replaced by U+FFFD) that fits `bound`, followed
// by "…" when it was cut. A line longer than kExcerptLineColumns counts as the lines it wraps to;
// wide characters and tabs take more than one column. Reads only as much of `text` as it may
// keep, so a text of megabytes costs no more than a short one.
std::string excerpt(std::string_view text, ExcerptBound bound);

}  // namespace brisko
