/*
 * Checks which name an lpoptions text yields as its default, over case, blanks, line ends and
 * repeated lines.
 */
#include "src/native/lpoptions_default.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(LpoptionsDefault, TheLastDefaultLineWins) {
    // Each pair is the file text and the expected name; "" stands for no default at all.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"Dest Bon copies=2\n", ""},
        {"Default Bon\n", "Bon"},
        {"Dest Bon copies=2\nDefault Keuken\n", "Keuken"},
        {"Dest Kantoor/twee sides=two-sided-long-edge\nDefault Kantoor/twee\n", "Kantoor/twee"},
        {"Default Bon copies=2", "Bon"},  // options after the name, no line end
        {"DEFAULT Bon\n", "Bon"},
        {"default\tBon\r\n", "Bon"},
        {"Default Bon\nDefault Keuken\n", "Keuken"},
        {"Default\nDest Bon\n", ""},  // a Default line without a name
        {"Defaults Bon\n# Default Keuken\n", ""},
        {"  Default Bon\n", "Bon"},
        {"Default \xC3\x89tiket\n", "\xC3\x89tiket"},
    };
    for (const auto& [text, name] : cases) {
        // The text is printed on failure so the case is plain.
        EXPECT_EQ(default_in_lpoptions(text), name) << text;
    }
}

}  // namespace
}  // namespace brisko
