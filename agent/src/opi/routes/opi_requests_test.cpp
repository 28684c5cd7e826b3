/*
 * Tests the JSON readers for the settings, payment and answer bodies, and the checks that
 * validate_settings applies. The readers accept only a JSON object whose known keys have exactly
 * the right type, and they ignore unknown keys. They check neither the values nor their ranges.
 * validate_settings then trims the address and checks it, stores the framing in the shared state,
 * checks the ports and fills in the defaults, in that order. A failed check returns its message
 * and leaves the earlier effects in place.
 */
#include "opi/routes/opi_requests.h"

#include <gtest/gtest.h>

#include "opi/routes/terminal_settings.h"

namespace brisko {
namespace {

TEST(OpiRequests, SettingsTypes) {
    // The address keeps its spaces and the zero device port is kept as read: trimming and defaults
    // belong to validate_settings. The unknown key "x" with nested values is skipped.
    const auto full = read_instelling(
        R"( {"terminalIp":" 10.0.0.5 ","poort":4101,"toestelPoort":0,"framing":"len2","x":[1,{"a":null}]} )");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->terminalIp, " 10.0.0.5 ");
    EXPECT_EQ(full->poort, 4101);
    EXPECT_EQ(full->framing, "len2");
    EXPECT_TRUE(read_instelling("{}"));
    // A negative port passes the reader because only the type is checked here; validate_settings
    // refuses it later.
    EXPECT_EQ(read_instelling(R"({"poort":-1})")->poort, -1);

    // Each of these is refused whole. They cover: a number written as a float or with an exponent,
    // a quoted number, null, one past the largest signed 64-bit value, a number where a string
    // belongs, a repeated key, a non-object top level, empty input, trailing text after the
    // object, a leading UTF-8 byte-order mark, an object where a string belongs, and unterminated
    // input.
    for (const char* refused : {
             R"({"poort":4101.0})",
             R"({"poort":"4101"})",
             R"({"poort":null})",
             R"({"poort":1e3})",
             R"({"poort":9223372036854775808})",
             R"({"terminalIp":1})",
             R"({"poort":1,"poort":2})",
             R"([])",
             R"("x")",
             "",
             "{} x",
             "\xEF\xBB\xBF{}",
             R"({"framing":{}})",
             "{",
         }) {
        EXPECT_FALSE(read_instelling(refused)) << refused;
    }
}

// The amount is read as text and kept as given, with its decimal comma. Checking the amount is
// left to the payment route.
TEST(OpiRequests, PaymentAndAnswerBodies) {
    const auto payment = read_betaal_aanvraag(R"({"terminalIp":"10.0.0.5","bedrag":"12,5"})");
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->bedrag, "12,5");
    // An absent referentie reads as an empty string rather than failing.
    EXPECT_EQ(payment->referentie, "");
    EXPECT_FALSE(read_betaal_aanvraag(R"({"terminalIp":"10.0.0.5","bedrag":12.5})"));
    EXPECT_FALSE(read_betaal_aanvraag(R"(["10.0.0.5"])"));

    // read_b defaults akkoord to false when the key is absent and accepts only a JSON boolean for
    // it.
    EXPECT_EQ(read_b("{}")->akkoord, false);
    EXPECT_EQ(read_b(R"({"akkoord":true,"x":1})")->akkoord, true);
    for (const char* refused : {R"({"akkoord":1})", R"({"akkoord":"true"})", R"({"akkoord":null})",
                                R"({"akkoord":true,"akkoord":false})"}) {
        EXPECT_FALSE(read_b(refused)) << refused;
    }
}

// Each case gives the input settings, the expected error, or nullopt for success, and the framing
// the shared state holds afterwards.
TEST(ValidateSettings, OrderOfChecksAndEffects) {
    struct Case {
        Instelling in;
        std::optional<std::string> error;
        std::string framing_after;
    };
    // The address is checked first, so with a bad address the framing stays at the state's default
    // "len4", even when "len2" was asked for. The framing is checked next and is case-sensitive.
    // The ports come last, after the framing has already been stored. A port of 70000 or -1 fails;
    // 1 and 65535 pass.
    const Case cases[] = {
        {{" 192.168.1.20 ", 0, 0, ""}, std::nullopt, "len4"},
        {{"fe80::1", 1, 65535, "geen"}, std::nullopt, "geen"},
        {{"192.168.1.20:4101", 0, 0, "len2"}, "ongeldig IP-adres van de pinterminal", "len4"},
        {{"kassa.local", 0, 0, ""}, "ongeldig IP-adres van de pinterminal", "len4"},
        {{"", 0, 0, ""}, "ongeldig IP-adres van de pinterminal", "len4"},
        {{"fe80::1%eth0", 0, 0, ""}, "ongeldig IP-adres van de pinterminal", "len4"},
        {{"10.0.0.1", 0, 0, "LEN4"}, "onbekende framing (len4, len4le, len2 of geen)", "len4"},
        {{"10.0.0.1", 70000, 0, "len2"}, "ongeldige poort", "len2"},  // framing stored first
        {{"10.0.0.1", 0, -1, "len4le"}, "ongeldige poort", "len4le"},
    };
    for (const auto& c : cases) {
        OpiShared opi;
        Instelling settings = c.in;
        // A fresh OpiShared for each case, so a framing stored by one case cannot leak into the
        // next.
        EXPECT_EQ(validate_settings(settings, opi), c.error) << c.in.terminalIp;
        EXPECT_EQ(opi.state.framing, c.framing_after) << c.in.terminalIp;
        if (!c.error) {
            // On success the address has been trimmed in place and each zero port has been
            // replaced.
            EXPECT_EQ(settings.terminalIp.front() != ' ', true);
            EXPECT_NE(settings.poort, 0);
            EXPECT_NE(settings.toestelPoort, 0);
        }
    }
    OpiShared opi;
    // With both ports zero and no framing, validation fills in 4101, 4103 and "len4" in the
    // caller's settings.
    Instelling defaults{"10.0.0.1", 0, 0, ""};
    ASSERT_FALSE(validate_settings(defaults, opi));
    EXPECT_EQ(defaults.poort, 4101);
    EXPECT_EQ(defaults.toestelPoort, 4103);
    EXPECT_EQ(defaults.framing, "len4");
}

}  // namespace
}  // namespace brisko
