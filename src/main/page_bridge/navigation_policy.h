#pragma once

#include <QString>
#include <QUrl>
#include <string_view>

namespace brisko {

// The page asks the shell for things by navigating to hosts under a private domain that no real
// site can have (".invalid"); the shell cancels those navigations and acts on them. The injected
// script and the navigation handler both build the hosts from these labels and the one domain.
inline constexpr std::string_view kCloseHostLabel = "sluiten.";
inline constexpr std::string_view kPdfHostLabel = "pdf.";
inline constexpr std::string_view kPrintHostLabel = "print.";
inline constexpr std::string_view kPrintDoneHostLabel = "printklaar.";

// The private domain of this build, e.g. "brisko-pos.invalid".
QString reserved_domain();

// What a main-frame navigation asks of the shell. Everything but `allow` cancels the navigation.
enum class NavigationAction {
    allow,       // an ordinary page: let the engine go there
    close,       // close this window
    pdf,         // save this window as PDF
    print,       // print request; the address carries id, printer and soort
    print_done,  // the page has printed
};

// The action for a navigation to `url`, given the domain of the reserved hosts. Only the host is
// compared, exactly as the URL parser gives it (lower case), so any scheme, port, path or query
// to a reserved host still counts.
NavigationAction decide_navigation(const QUrl& url, const QString& domain);

// The same with this build's reserved domain.
NavigationAction decide_navigation(const QUrl& url);

}  // namespace brisko
