#include <gtest/gtest.h>

#include <cstdint>

#include "src/native/language.h"

namespace brisko {
namespace {

TEST(FrenchLanguageId, EveryFrenchRegionIsFrenchAndOnlyThePrimaryLanguageCounts) {
    const struct {
        std::uint16_t id;
        bool french;
    } cases[] = {
        {0x040C, true},   // France
        {0x080C, true},   // Belgium
        {0x0C0C, true},   // Canada
        {0x100C, true},   // Switzerland
        {0x140C, true},   // Luxembourg
        {0x000C, true},   // French, no region
        {0xFC0C, true},   // any region code
        {0x0413, false},  // Dutch (Netherlands)
        {0x0813, false},  // Dutch (Belgium)
        {0x0409, false},  // English (United States)
        {0x0407, false},  // German
        {0x010C, false},  // the low byte is 0x0C, the primary language is not
        {0x020C, false}, {0x0C00, false}, {0x0000, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_french_language_id(c.id), c.french) << std::hex << c.id;
    }
}

}  // namespace
}  // namespace brisko
