/*
 * Adds a fatal-only log level to the engine's switches unless they set one themselves, and filters
 * out the engine's settings report.
 */
#include "engine_log.h"

#include <QList>
#include <QLoggingCategory>

namespace brisko {

namespace {

// The engine's own log: 3 is its fatal level.
constexpr char kQuietLog[] = "--log-level=3";

bool chooses_log_level(const QByteArray& flags) {
    // Leading dashes are stripped, so "-log-level=1" and "--log-level 2" both count, while
    // "--log-levels=0" does not.
    for (QByteArray word : flags.simplified().split(' ')) {
        while (word.startsWith('-')) word.remove(0, 1);
        if (word == "log-level" || word.startsWith("log-level=")) return true;
    }
    return false;
}

}  // namespace

QByteArray with_quiet_engine_log(const QByteArray& flags) {
    if (chooses_log_level(flags)) return flags;
    if (flags.trimmed().isEmpty()) return kQuietLog;
    return flags + ' ' + kQuietLog;
}

void quiet_engine_settings_report() {
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

}  // namespace brisko
