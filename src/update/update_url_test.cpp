/*
 * Tests how BRISKO_POS_UPDATE_URL chooses the update base, how manifest_url joins "/latest.json"
 * and the t pair to a base's query and fragment, and which installer links checked_download_link
 * accepts against a base.
 */
#include "update/update_url.h"

#include <gtest/gtest.h>

#include "native/scoped_env.h"

namespace brisko {
namespace {

using testing::ScopedEnv;

TEST(UpdateBaseUrl, TheEnvironmentUnchangedElseTheMakersDownloads) {
    {
        ScopedEnv unset(ScopedEnv::Changes{{"BRISKO_POS_UPDATE_URL", std::nullopt}});
        EXPECT_EQ(update_base_url(), BRISKO_API_BASE_URL "/downloads/brisko-pos");
    }
    // Blanks at both ends and an empty value come back exactly as set.
    for (const char* value : {"https://upd.test/x/", " https://upd.test ", ""}) {
        ScopedEnv set(ScopedEnv::Changes{{"BRISKO_POS_UPDATE_URL", value}});
        EXPECT_EQ(update_base_url(), value);
    }
    // A value that is not valid UTF-8 counts as unset, so the built-in address is used.
    ScopedEnv invalid(ScopedEnv::Changes{{"BRISKO_POS_UPDATE_URL", "https://upd.test/\xff"}});
    EXPECT_EQ(update_base_url(), BRISKO_API_BASE_URL "/downloads/brisko-pos");
}

TEST(ManifestUrl, TheTimeJoinsTheQueryAsItNeeds) {
    struct Case {
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        {"https://upd.test/brisko", "https://upd.test/brisko/latest.json?t=1700000123"},
        {"https://upd.test/", "https://upd.test//latest.json?t=1700000123"},  // not trimmed
        {"https://upd.test/b?chan=beta", "https://upd.test/b?chan=beta/latest.json&t=1700000123"},
        {"https://upd.test/b?", "https://upd.test/b?/latest.json&t=1700000123"},
        {"https://upd.test/b#frag", "https://upd.test/b?t=1700000123#frag/latest.json"},
        {"http://127.0.0.1:8080/b", "http://127.0.0.1:8080/b/latest.json?t=1700000123"},
        {"", "/latest.json"},  // does not parse: unchanged, without t
        {"not a url", "not a url/latest.json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manifest_url(c.base, 1700000123), c.expected) << c.base;
    }
}

TEST(ManifestUrl, AnEmptyQueryTakesThePairDirectly) {
    // A base whose query is there but empty: only the fragment case can keep it empty after
    // "/latest.json" is appended, so the URL is made directly.
    EXPECT_EQ(manifest_url("https://upd.test/b?#f", 5), "https://upd.test/b?t=5#f/latest.json");
    // A time of zero is still written, as t=0.
    EXPECT_EQ(manifest_url("https://upd.test/b", 0), "https://upd.test/b/latest.json?t=0");
}

TEST(DownloadLink, HostAndSchemePinnedToTheUpdateBase) {
    struct Case {
        const char* link;
        const char* base;
        const char* expected;  // the link to request, or the failure text
        bool ok;
    };
    const Case cases[] = {
        {"https://upd.test/f/Setup.exe", "https://upd.test/brisko", "https://upd.test/f/Setup.exe",
         true},
        {"https://UPD.Test/f/x.exe", "https://upd.test/b", "https://UPD.Test/f/x.exe", true},
        {"https://upd.test:8443/x.exe", "https://upd.test/b", "https://upd.test:8443/x.exe", true},
        {"http://upd.test/x.exe", "http://upd.test/b", "http://upd.test/x.exe", true},
        {"https://upd.test/x.exe", "http://upd.test/b", "https://upd.test/x.exe", true},
        {"http://upd.test/x.exe", "https://upd.test/b",
         "Downloadlink hoort niet bij de updateserver", false},
        {"https://evil.test/x.exe", "https://upd.test/b",
         "Downloadlink hoort niet bij de updateserver", false},
        {"https://upd.test.evil.test/x", "https://upd.test/b",
         "Downloadlink hoort niet bij de updateserver", false},
        {"https://upd.test@evil.test/x", "https://upd.test/b",
         "Downloadlink hoort niet bij de updateserver", false},
        {"http://localhost:9/x", "http://127.0.0.1:9/b",
         "Downloadlink hoort niet bij de updateserver", false},
        {"/x.exe", "https://upd.test/b", "Ongeldige downloadlink", false},
        {"https://upd.test/a b", "https://upd.test/b", "Ongeldige downloadlink", false},
        {"https://upd.test/x", "", "Ongeldige updateserver", false},
        {"", "", "Ongeldige downloadlink", false},  // the link is looked at first
    };
    for (const auto& c : cases) {
        const auto link = checked_download_link(c.link, c.base);
        // ASSERT stops the loop on a wrong outcome, so the next line reads only the side of the
        // result that exists.
        ASSERT_EQ(bool(link), c.ok) << c.link << " on " << c.base;
        EXPECT_EQ(c.ok ? *link : link.error(), c.expected) << c.link << " on " << c.base;
    }
}

TEST(DownloadLink, SchemesOtherThanHttpsPassWhenTheBaseIsNotHttps) {
    // Such a link then fails at the download: the client speaks http and https only.
    EXPECT_TRUE(checked_download_link("ftp://upd.test/x.exe", "http://upd.test/b"));
    // Under an https base the same ftp link fails the rule that an https base needs an https link.
    EXPECT_FALSE(checked_download_link("ftp://upd.test/x.exe", "https://upd.test/b"));
}

}  // namespace
}  // namespace brisko
