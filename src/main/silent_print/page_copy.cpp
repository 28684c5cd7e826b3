/*
 * Runs a take script in the application world and turns the map it returns into a PageCopy,
 * bounding the html by its size in UTF-8 as counted by utf8_size.
 */
#include "main/silent_print/page_copy.h"

#include <QPointer>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <utility>

#include "main/page_bridge/page_copy_script.h"

namespace brisko {

qsizetype utf8_size(QStringView text) {
    qsizetype size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            size += 1;
        } else if (u < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
                   text[i + 1].isLowSurrogate()) {
            size += 4;
            ++i;
        } else {
            size += 3;
        }
    }
    return size;
}

std::optional<PageCopy> read_page_copy(const QVariant& taken) {
    if (taken.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap made = taken.toMap();
    PageCopy copy;
    // time_origin is read even when the html fails, so a failed print can still be answered in its
    // document.
    copy.time_origin = made.value(QStringLiteral("document")).toDouble();
    const QVariant html = made.value(QStringLiteral("html"));
    if (html.typeId() == QMetaType::QString) {
        copy.html = html.toString();
        if (utf8_size(copy.html) <= kPageCopyLimit) return copy;
        copy.html.clear();
        copy.failure = kPageTooLarge;
    } else if (made.value(QStringLiteral("failure")).toString() == QStringLiteral("large")) {
        copy.failure = kPageTooLarge;
    } else {
        copy.failure = kPageNotCopied;
    }
    return copy;
}

void take_page_copy(QWebEnginePage& page, const QString& take_script,
                    std::function<void(std::optional<PageCopy>)> taken) {
    const QPointer<QWebEnginePage> asked(&page);
    page.runJavaScript(take_script, QWebEngineScript::ApplicationWorld,
                       [asked, taken = std::move(taken)](const QVariant& result) {
                           // The page may be gone when the result arrives; then taken is not
                           // called.
                           if (asked) taken(read_page_copy(result));
                       });
}

}  // namespace brisko
