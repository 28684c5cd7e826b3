/*
 * Decides for each refused connection whether it gets a line of its own, is only counted, or
 * releases the running count. refuse falls through to summary, and summary and flush share the one
 * counter and its start time.
 */
#include "opi/device/refusal_log.h"

namespace brisko {

std::optional<std::string> RefusalLog::refuse(const std::string& peer, const std::string& expected,
                                              Clock::time_point now) {
    // Once kNamedAddresses addresses have been named, a new address is only counted, so the set
    // never grows past that bound.
    if (!named_.contains(peer) && named_.size() < kNamedAddresses) {
        named_.insert(peer);
        return "[OPI] Verbinding geweigerd van " + peer + " (verwacht " + expected + ")";
    }
    // Only the first counted refusal after a flush starts the quiet period; later ones just add to
    // the count.
    if (unlogged_++ == 0) counting_since_ = now;
    return summary(now);
}

std::optional<std::string> RefusalLog::summary(Clock::time_point now) {
    if (unlogged_ == 0 || now - counting_since_ < quiet_) return std::nullopt;
    return flush();
}

std::optional<RefusalLog::Clock::time_point> RefusalLog::due() const {
    if (unlogged_ == 0) return std::nullopt;
    return counting_since_ + quiet_;
}

std::optional<std::string> RefusalLog::flush() {
    if (unlogged_ == 0) return std::nullopt;
    const std::size_t count = unlogged_;
    unlogged_ = 0;
    return "[OPI] Nog " + std::to_string(count) + " verbindingen geweigerd sinds de vorige melding";
}

}  // namespace brisko
