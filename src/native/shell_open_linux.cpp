// Opening through the desktop (xdg-open behind QDesktopServices).

#include <QDesktopServices>
#include <QDir>

#include "src/native/gui_thread.h"
#include "src/native/shell_open.h"
#include "src/native/shell_open_url.h"

namespace brisko {

bool shell_open(std::string_view target) {
    const QUrl url =
        shell_open_url(QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size())),
                       QDir::currentPath());
    if (url.isEmpty()) return false;
    bool opened = false;
    // The desktop services keep their launcher choice unguarded: ask them from one thread only.
    run_on_gui_thread([&] { opened = QDesktopServices::openUrl(url); });
    return opened;
}

}  // namespace brisko
