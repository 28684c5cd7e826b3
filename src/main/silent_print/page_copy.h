#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QWebEnginePage;

namespace brisko {

// Why a print has no copy of the page to print.
inline constexpr std::string_view kPageTooLarge = "de pagina is te groot om af te drukken";
inline constexpr std::string_view kPageNotCopied = "de pagina kon niet worden vastgelegd";

// A copy of the page as it was when it printed (page_copy_script.h).
struct PageCopy {
    double time_origin = 0;  // of the document it was taken of
    QString html;            // at most kPageCopyLimit bytes as UTF-8; empty with a failure
    std::string failure;     // why there is no copy; "" when there is
};

// The length of `text` in UTF-8, half a surrogate pair counted as the three bytes of the
// replacement character.
qsizetype utf8_size(QStringView text);

// The copy in what a take script gave back; nothing when none was kept.
std::optional<PageCopy> read_page_copy(const QVariant& taken);

// Runs a take script (page_copy_script.h) in the shell's script world of `page` and hands the
// copy to `taken` on the event loop, nothing when none was kept. `taken` is not called when the
// page goes first. Event-loop thread.
void take_page_copy(QWebEnginePage& page, const QString& take_script,
                    std::function<void(std::optional<PageCopy>)> taken);

}  // namespace brisko
