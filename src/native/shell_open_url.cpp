#include "src/native/shell_open_url.h"

#include <QDir>

namespace brisko {

QUrl shell_open_url(const QString& target, const QString& working_dir) {
    if (target.isEmpty()) return {};
    const QUrl url(target, QUrl::TolerantMode);
    // A one-letter scheme is a drive ("C:\…"), not a link.
    if (url.isValid() && url.scheme().size() > 1) return url;
    return QUrl::fromLocalFile(QDir(working_dir).absoluteFilePath(target));
}

}  // namespace brisko
