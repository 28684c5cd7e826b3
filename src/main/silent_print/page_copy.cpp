#include "main/silent_print/page_copy.h"

#include <QPointer>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <utility>

#include "main/page_bridge/page_copy_script.h"

namespace brisko {

std::optional<PageCopy> read_page_copy(const QVariant& taken) {
    if (taken.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap made = taken.toMap();
    PageCopy copy;
    copy.time_origin = made.value(QStringLiteral("document")).toDouble();
    const QVariant html = made.value(QStringLiteral("html"));
    if (html.typeId() == QMetaType::QString) {
        copy.html = html.toString().toUtf8();
        if (copy.html.size() <= kPageCopyLimit) return copy;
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
                           if (asked) taken(read_page_copy(result));
                       });
}

}  // namespace brisko
