#pragma once

#include <QString>
#include <QUrl>

namespace brisko {

// What to do when the page asks for a new window.
enum class NewWindowAction {
    allow,                     // the engine opens its own plain window (no page bridge)
    deny,                      // nothing opens
    deny_and_open_externally,  // nothing opens in the shell; the system opens the whole address
};

// What the engine hands over in place of an address the page may not have a window open (a
// "javascript:" address) or of none at all: the page's own address is then never an allowed one.
inline constexpr char kWithheldAddress[] = "about:blank#blocked";

// The answer for a new window showing `url`, opened from a window whose own address had the host
// `kept_host` ("" when it had none). Only pages of that same host stay inside the shell; other web
// pages, mail and telephone links go to the system's programs, and anything unknown is refused.
NewWindowAction decide_new_window(const QUrl& url, const QString& kept_host);

}  // namespace brisko
