#pragma once

#include <QString>
#include <cstdint>

namespace brisko {

// A print shows the page as it was when the page asked, not as it is by the time a PDF is made:
// the page's script moves on at once. So the page asks for a copy of itself at the moment it
// prints (an event named kPageCopyEvent, whose detail is "r" and the request number for a print
// request, "p" for the page's own window.print()), and the shell's own script world answers it
// by writing the document out as HTML and keeping that text, where the page's scripts cannot
// reach it, until the shell takes it.
inline constexpr char kPageCopyEvent[] = "brisko-page-copy";

// The longest copy kept, in bytes of UTF-8: far more than a till page with its inlined style
// rules, icons and pictures comes to, and still a bound on what a copy holds of the memory.
inline constexpr qsizetype kPageCopyLimit = 32 * 1024 * 1024;

// Copies kept per kind at most; a page that asks for more than the shell takes loses its oldest.
// A burst of requests in one go of the page's script is all kept before the shell takes any.
inline constexpr int kPageCopiesKept = 100;

// The script of the shell's script world that makes and keeps the copies: in every document of
// the top-level frame, at its creation.
QString page_copy_script();

// Scripts for the shell's script world that take a kept copy out (null when there is none):
// a print request's copy, and the oldest copy of the page's own printing.
QString take_request_copy_script(std::uint64_t id);
QString take_print_copy_script();

// `script` for the page's own world, run only while the page still shows the document that the
// copy was taken of (its time origin is the document's).
QString in_document(double time_origin, const QString& script);

// The page's own world: the shell has taken print request `id`, so the page's timer, which lets
// the page print by itself when the shell never answers, stops.
QString request_taken_script(std::uint64_t id);

}  // namespace brisko
