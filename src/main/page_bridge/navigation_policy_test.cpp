/*
 * Tests that decide_navigation judges by the host alone. A table covers each reserved host,
 * scheme, port, user and path parts that must not matter, case folding, near-miss hosts and
 * addresses with no host. Further tests check that the domain passed in is the one used, and that
 * the build's domain ends in ".invalid" and works through the one-argument overload.
 */
#include "navigation_policy.h"

#include <gtest/gtest.h>

#include <ostream>

namespace brisko {

// Lets gtest print the enum's names in failure messages. The array is indexed by the enum's value,
// so it must follow the enum's order.
void PrintTo(NavigationAction action, std::ostream* os) {
    constexpr const char* names[] = {"allow", "close", "pdf", "print", "print_done"};
    *os << names[static_cast<int>(action)];
}

namespace {

const QString kDomain = QStringLiteral("brisko-pos.invalid");

TEST(NavigationPolicy, LooksOnlyAtTheHost) {
    const std::pair<const char*, NavigationAction> cases[] = {
        {"https://sluiten.brisko-pos.invalid/", NavigationAction::close},
        {"https://pdf.brisko-pos.invalid/", NavigationAction::pdf},
        {"https://print.brisko-pos.invalid/?id=1&printer=Bon&soort=bon", NavigationAction::print},
        {"https://printklaar.brisko-pos.invalid/?id=1", NavigationAction::print_done},
        // scheme, port, user, path, query and fragment do not matter
        {"http://pdf.brisko-pos.invalid:8080/any/path?x=1#top", NavigationAction::pdf},
        {"wss://print.brisko-pos.invalid", NavigationAction::print},
        {"https://someone@sluiten.brisko-pos.invalid/", NavigationAction::close},
        // the parser lower-cases the host before we compare
        {"HTTPS://PDF.Brisko-POS.Invalid/", NavigationAction::pdf},
        // other hosts, however close, are ordinary pages
        {"https://brisko-pos.invalid/", NavigationAction::allow},
        {"https://x.pdf.brisko-pos.invalid/", NavigationAction::allow},
        {"https://pdf.brisko-pos.invalid./", NavigationAction::allow},
        {"https://pdf.brisko-pos.invalid.example/", NavigationAction::allow},
        {"https://printklaar2.brisko-pos.invalid/", NavigationAction::allow},
        {"https://sluiten.brisko-pos.invalid@kassa.brisko.example/", NavigationAction::allow},
        {"https://kassa.brisko.example/pdf.brisko-pos.invalid/", NavigationAction::allow},
        {"https://kassa.brisko.example/?next=https://pdf.brisko-pos.invalid/",
         NavigationAction::allow},
        // no host at all
        {"about:blank", NavigationAction::allow},
        {"data:text/html,pdf.brisko-pos.invalid", NavigationAction::allow},
        {"", NavigationAction::allow},
    };
    // Streaming the address names the failing row. The "@" rows pass because the part before "@"
    // is user info and the real host is kassa.brisko.example.
    for (const auto& [address, action] : cases) {
        EXPECT_EQ(decide_navigation(QUrl(QString::fromUtf8(address)), kDomain), action) << address;
    }
}

TEST(NavigationPolicy, UsesTheGivenDomain) {
    const QUrl url(QStringLiteral("https://pdf.elders.invalid/"));

    // The same URL is a pdf request under its own domain and an ordinary page under kDomain, so
    // the domain is not fixed.
    EXPECT_EQ(decide_navigation(url, QStringLiteral("elders.invalid")), NavigationAction::pdf);
    EXPECT_EQ(decide_navigation(url, kDomain), NavigationAction::allow);
}

TEST(NavigationPolicy, BuildDomainIsUnderInvalid) {
    const QString domain = reserved_domain();

    // Under ".invalid" no real site can own the reserved hosts.
    EXPECT_TRUE(domain.endsWith(QStringLiteral(".invalid"))) << domain.toStdString();
    EXPECT_EQ(decide_navigation(QUrl("https://sluiten." + domain + "/")), NavigationAction::close);
}

}  // namespace
}  // namespace brisko
