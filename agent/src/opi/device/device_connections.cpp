#include "opi/device/device_connections.h"

#include <algorithm>

namespace brisko {

std::optional<std::size_t> longest_idle(const std::vector<ConnectionActivity>& connections) {
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        const ConnectionActivity& c = connections[i];
        if (c.serving || !c.closable) continue;
        if (!chosen || c.last_heard < connections[*chosen].last_heard) chosen = i;
    }
    return chosen;
}

std::optional<DeviceConnections::Place> DeviceConnections::enter(NativeSocket socket,
                                                                 std::string peer) {
    UniqueFd handle(duplicate_socket(socket));
    const std::lock_guard lock(mutex_);
    Place place;
    if (entries_.size() >= places_) {
        std::vector<ConnectionActivity> activity;
        for (const Entry& entry : entries_) activity.push_back(entry.activity);
        const auto idle = longest_idle(activity);
        if (!idle) return std::nullopt;
        // Its thread sees the connection end and leaves quietly; the place is ours now.
        shutdown_socket(entries_[*idle].handle.get());
        place.replaced = std::move(entries_[*idle].peer);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*idle));
    }
    place.id = ++next_id_;
    const bool closable = static_cast<bool>(handle);
    entries_.push_back(Entry{place.id, std::move(handle), std::move(peer),
                             ConnectionActivity{Clock::now(), false, closable}});
    return place;
}

void DeviceConnections::heard(std::uint64_t id, bool serving) {
    const std::lock_guard lock(mutex_);
    for (Entry& entry : entries_) {
        if (entry.id == id) entry.activity = {Clock::now(), serving, entry.activity.closable};
    }
}

void DeviceConnections::leave(std::uint64_t id) {
    const std::lock_guard lock(mutex_);
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

std::size_t DeviceConnections::count() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace brisko
