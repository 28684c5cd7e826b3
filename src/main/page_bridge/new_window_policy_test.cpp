#include "new_window_policy.h"

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

namespace brisko {

void PrintTo(NewWindowAction action, std::ostream* os) {
    constexpr const char* names[] = {"allow", "deny", "deny_and_open_externally"};
    *os << names[static_cast<int>(action)];
}

namespace {

constexpr auto kAllow = NewWindowAction::allow;
constexpr auto kDeny = NewWindowAction::deny;
constexpr auto kExternal = NewWindowAction::deny_and_open_externally;

TEST(NewWindowPolicy, DecidesBySchemeAndHost) {
    const char* const till = "kassa.brisko.example";
    const std::tuple<const char*, const char*, NewWindowAction> cases[] = {
        // the till site's own host stays in the shell, whatever the scheme, port or path
        {"https://kassa.brisko.example/bon/1", till, kAllow},
        {"http://kassa.brisko.example:8080/x", till, kAllow},
        {"HTTPS://KASSA.Brisko.Example/", till, kAllow},
        // any other web host goes to the default browser
        {"https://andere.example/", till, kExternal},
        {"https://sub.kassa.brisko.example/", till, kExternal},
        {"https://kassa.brisko.example.andere.example/", till, kExternal},
        {"https://kassa.brisko.example@andere.example/", till, kExternal},
        // an address without a host never matches, not even a window opened without one
        {"http:///x", till, kExternal},
        {"http:///x", "", kExternal},
        // mail and telephone go to their programs
        {"mailto:info@brisko.example", till, kExternal},
        {"MAILTO:info@brisko.example", till, kExternal},
        {"tel:+31201234567", till, kExternal},
        // page-made content opens in the engine
        {"blob:https://kassa.brisko.example/0b8f", till, kAllow},
        {"data:text/plain,hoi", till, kAllow},
        {"about:blank", till, kAllow},
        // everything else is refused
        {"ftp://kassa.brisko.example/", till, kDeny},
        {"file:///etc/passwd", till, kDeny},
        {"javascript:alert(1)", till, kDeny},
        {"", till, kDeny},
        // what the engine hands over for a "javascript:" address or none: never an allowed one
        {"about:blank#blocked", till, kDeny},
        {"about:blank#elders", till, kAllow},
    };
    for (const auto& [address, kept_host, action] : cases) {
        EXPECT_EQ(decide_new_window(QUrl(QString::fromUtf8(address)), QString::fromUtf8(kept_host)),
                  action)
            << address << " from " << kept_host;
    }
}

}  // namespace
}  // namespace brisko
