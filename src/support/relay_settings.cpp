/*
 * Returns the relay and support settings fixed at compile time by macros that the build must
 * define; compilation stops when any of them is missing.
 */
#include "support/relay_settings.h"

#if !defined(BRISKO_RELAY_HOST) || !defined(BRISKO_RELAY_KEY) || \
    !defined(BRISKO_RUSTDESK_CONFIG) || !defined(BRISKO_SUPPORT_EMAIL)
#error "the relay and support settings must be set by the build"
#endif

namespace brisko {

RelaySettings built_in_relay() {
    return {BRISKO_RELAY_HOST, BRISKO_RELAY_KEY, BRISKO_RUSTDESK_CONFIG};
}

std::string support_email() {
    return BRISKO_SUPPORT_EMAIL;
}

}  // namespace brisko
