// The default printer on Linux is the user's CUPS default destination: the "Default" line of
// ~/.cups/lpoptions, else the system's lpoptions, else the server's default. LPDEST and PRINTER,
// when set, win over all of them, as they do for lp.

#include <cups/cups.h>

#include <mutex>
#include <string>

#include "src/native/default_printer.h"

namespace brisko {

namespace {

// libcups rewrites lpoptions in place: a reader in another thread could find it half written and
// take "no default" for the answer, and two writers could each drop the other's change.
std::mutex& lpoptions_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The user's destinations with their lpoptions settings, freed with their count.
class Destinations {
  public:
    Destinations() { count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_); }
    ~Destinations() { cupsFreeDests(count_, dests_); }
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;

    // The destination without an instance called `name` (CUPS ignores case), or the default one
    // when `name` is null.
    cups_dest_t* find(const char* name) const { return cupsGetDest(name, nullptr, count_, dests_); }

    // Writes them back as the user's lpoptions; true when that worked.
    bool save() const { return cupsSetDests2(CUPS_HTTP_DEFAULT, count_, dests_) == 0; }

    cups_dest_t* begin() const { return dests_; }
    cups_dest_t* end() const { return dests_ + count_; }

  private:
    cups_dest_t* dests_ = nullptr;
    int count_ = 0;
};

}  // namespace

std::string default_printer_name() {
    const std::lock_guard lock(lpoptions_mutex());
    const Destinations dests;
    const cups_dest_t* dest = dests.find(nullptr);
    return dest != nullptr && dest->name != nullptr ? dest->name : "";
}

bool set_default_printer(std::string_view name) {
    // To CUPS an empty name means "the default", and a NUL would cut the name short.
    if (name.empty() || name.find('\0') != std::string_view::npos) return false;
    const std::string wanted(name);
    const std::lock_guard lock(lpoptions_mutex());
    const Destinations dests;
    cups_dest_t* chosen = dests.find(wanted.c_str());
    if (chosen == nullptr) return false;
    for (cups_dest_t& dest : dests) dest.is_default = 0;
    chosen->is_default = 1;
    return dests.save();
}

}  // namespace brisko
