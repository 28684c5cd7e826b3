/*
 * Turns a navigation's host into a shell action by comparing it exactly with each reserved label
 * joined to the domain; any other host, or no host, is allowed.
 */
#include "navigation_policy.h"

#include <utility>

namespace brisko {

namespace {

// The labels end in ".", so "pdf." joined with "brisko-pos.invalid" gives
// "pdf.brisko-pos.invalid".
QString host_under(std::string_view label, const QString& domain) {
    return QString::fromLatin1(label.data(), qsizetype(label.size())) + domain;
}

}  // namespace

QString reserved_domain() {
    // The domain comes from a macro set by the build.
    return QStringLiteral(BRISKO_RESERVED_DOMAIN);
}

NavigationAction decide_navigation(const QUrl& url, const QString& domain) {
    const std::pair<std::string_view, NavigationAction> reserved[] = {
        {kCloseHostLabel, NavigationAction::close},
        {kPdfHostLabel, NavigationAction::pdf},
        {kPrintHostLabel, NavigationAction::print},
        {kPrintDoneHostLabel, NavigationAction::print_done},
    };
    const QString host = url.host();
    if (host.isEmpty()) return NavigationAction::allow;
    for (const auto& [label, action] : reserved) {
        // The comparison is exact, so "x.pdf.…" or a trailing "." does not match a reserved host.
        if (host == host_under(label, domain)) return action;
    }
    return NavigationAction::allow;
}

NavigationAction decide_navigation(const QUrl& url) {
    return decide_navigation(url, reserved_domain());
}

}  // namespace brisko
