#pragma once

#include <QString>
#include <QUrl>

// What the Linux desktop is asked to open for a target.

namespace brisko {

// What opening `target` means: a URL with a scheme stays as it is; anything else is a path, made
// absolute against `working_dir`. An empty target gives an empty URL.
QUrl shell_open_url(const QString& target, const QString& working_dir);

}  // namespace brisko
