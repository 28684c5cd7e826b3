/*
 * Checks redirect_target against a table with one row per way a location is resolved, comparing
 * each result with the expected joined URL.
 */
#include "maker/redirect_target.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(RedirectTarget, LocationsResolvedAgainstTheCurrentUrl) {
    struct Case {
        const char* current;
        const char* location;
        const char* expected;
    };
    // The rows with no path, or with a query straight after the port, cover the fallback folder
    // "/" and the origin cut off at '?'.
    const Case cases[] = {
        {"http://a.test:8080/x/y?q=1", "https://b.test/z", "https://b.test/z"},
        {"http://a.test:8080/x/y?q=1", "//b.test/z", "http://b.test/z"},
        {"http://a.test:8080/x/y?q=1", "/ip-sync/redirect/0",
         "http://a.test:8080/ip-sync/redirect/0"},
        {"http://a.test:8080/x/y?q=1#f", "?r=2", "http://a.test:8080/x/y?r=2"},
        {"http://a.test:8080/x/y?q=1", "z/w", "http://a.test:8080/x/z/w"},
        {"http://a.test:8080", "z", "http://a.test:8080/z"},
        {"http://a.test:8080?q", "/z", "http://a.test:8080/z"},
        // A relative path with "://" later on is not an absolute URL.
        {"http://a.test/x/y", "z?u=http://c.test", "http://a.test/x/z?u=http://c.test"},
    };
    // Every row shares one assertion, so its inputs are printed to tell a failing row apart.
    for (const auto& c : cases) {
        EXPECT_EQ(redirect_target(c.current, c.location), c.expected)
            << c.current << " + " << c.location;
    }
}

}  // namespace
}  // namespace brisko
