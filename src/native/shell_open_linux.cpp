// Opening through the desktop's opener, xdg-open, started as every program the shell starts:
// from an absolute PATH folder only, with nothing of ours beyond the standard streams.

#include <QDir>

#include "common/program_search.h"
#include "src/native/shell_open.h"
#include "src/native/shell_open_url.h"
#include "support/process.h"

namespace brisko {

bool shell_open(std::string_view target) {
    const QUrl url =
        shell_open_url(QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size())),
                       QDir::currentPath());
    if (url.isEmpty()) return false;
    const std::optional<std::filesystem::path> opener = find_program("xdg-open");
    if (!opener) return false;
    return !start_detached(*opener, {url.toString(QUrl::FullyEncoded).toStdString()});
}

}  // namespace brisko
