/*
 * Recognises French Windows language identifiers by masking away the region bits: 0x080C gives
 * 0x00C.
 */
#include "src/native/language.h"

namespace brisko {

namespace {

constexpr std::uint16_t kPrimaryLanguageBits = 0x3FF;
constexpr std::uint16_t kFrench = 0x0C;  // LANG_FRENCH

}  // namespace

bool is_french_language_id(std::uint16_t language_id) {
    return (language_id & kPrimaryLanguageBits) == kFrench;
}

}  // namespace brisko
