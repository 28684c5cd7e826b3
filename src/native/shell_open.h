#pragma once

#include <QString>
#include <QUrl>
#include <string_view>

// Opening a file, a folder or a link with the user's default application for it.

namespace brisko {

// What opening `target` means: a URL with a scheme stays as it is; anything else is a path, made
// absolute against `working_dir`. An empty target gives an empty URL.
QUrl shell_open_url(const QString& target, const QString& working_dir);

// Hands `target` to the desktop to open. True when the desktop took it; whatever the opened
// program reports afterwards is its own business, so callers may ignore the result. Any thread.
bool shell_open(std::string_view target);

}  // namespace brisko
