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
    std::vector<Entry*> active;
    for (Entry& entry : entries_) {
        if (!entry.ended) active.push_back(&entry);
    }
    if (active.size() >= places_) {
        // Ended connections whose threads have not left yet hold their thread and files: as
        // many of them as there are places, and no more room is made until they leave.
        if (entries_.size() - active.size() >= places_) return std::nullopt;
        std::vector<ConnectionActivity> activity;
        for (const Entry* entry : active) activity.push_back(entry->activity);
        const auto idle = longest_idle(activity);
        if (!idle) return std::nullopt;
        // Its thread sees the connection end and leaves quietly (where the system wakes a
        // waiting receive; elsewhere once the peer closes or the read times out).
        Entry& replaced = *active[*idle];
        shutdown_socket(replaced.handle.get());
        replaced.handle.reset();
        replaced.ended = true;
        place.replaced = replaced.peer;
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
        if (entry.id == id && !entry.ended) {
            entry.activity = {Clock::now(), serving, entry.activity.closable};
        }
    }
}

void DeviceConnections::leave(std::uint64_t id) {
    const std::lock_guard lock(mutex_);
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

std::size_t DeviceConnections::count() const {
    const std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.ended; }));
}

}  // namespace brisko
