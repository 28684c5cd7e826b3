// The default printer on Linux is the user's CUPS default destination, read as lpstat -d and lp
// read it: LPDEST or PRINTER when set, else the "Default" line of ~/.cups/lpoptions, else the
// system's lpoptions, else the server's default. A switch writes the user's lpoptions through
// libcups; putting back restores the user's own line, or its absence.

#include <cups/cups.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "common/file_io.h"
#include "printer/cups_connection.h"
#include "printer/spooler.h"
#include "src/native/default_printer.h"
#include "src/native/lpoptions_default.h"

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
    explicit Destinations(http_t* http) { count_ = cupsGetDests2(http, &dests_); }
    ~Destinations() { cupsFreeDests(count_, dests_); }
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;

    bool empty() const { return count_ == 0; }

    // The destination called `name` (CUPS ignores case) with `instance` (none: null).
    cups_dest_t* find(const std::string& name, const char* instance) const {
        return cupsGetDest(name.c_str(), instance, count_, dests_);
    }

    // Marks `chosen` as the default (none: no default of the user's own) and writes them back
    // as the user's lpoptions.
    bool save_with_default(cups_dest_t* chosen, http_t* http) const {
        for (cups_dest_t& dest : *this) dest.is_default = 0;
        if (chosen != nullptr) chosen->is_default = 1;
        return cupsSetDests2(http, count_, dests_) == 0;
    }

    cups_dest_t* begin() const { return dests_; }
    cups_dest_t* end() const { return dests_ + count_; }

  private:
    cups_dest_t* dests_ = nullptr;
    int count_ = 0;
};

// What a failed call through `connection` comes to.
DefaultChange failed_change(const CupsConnection& connection) {
    return connection.last_answer() == CupsAnswer::no_answer ? DefaultChange::no_answer
                                                             : DefaultChange::refused;
}

// Writes the user's lpoptions with `name`/`instance` as the default (an empty name: no default
// of the user's own). A name the system does not know is refused; with `unknown_clears` the
// user's own default is then taken away all the same.
DefaultChange write_default(const std::string& name, const char* instance, bool unknown_clears) {
    CupsConnection connection(kCupsQuestionLimit);
    if (!connection) return DefaultChange::no_answer;
    const std::lock_guard lock(lpoptions_mutex());
    const Destinations dests(connection.http());
    // Without destinations nothing can be chosen, and writing them back would empty the file.
    if (dests.empty()) return failed_change(connection);
    cups_dest_t* chosen = name.empty() ? nullptr : dests.find(name, instance);
    if (!name.empty() && chosen == nullptr && !unknown_clears) return DefaultChange::refused;
    if (!dests.save_with_default(chosen, connection.http())) return failed_change(connection);
    return name.empty() || chosen != nullptr ? DefaultChange::done : DefaultChange::refused;
}

// The folder libcups keeps the user's lpoptions in: $HOME/.cups, else the account's home.
std::filesystem::path user_lpoptions() {
    const char* home = std::getenv("HOME");
    if (home == nullptr) {
        const passwd* account = ::getpwuid(::getuid());
        home = account != nullptr ? account->pw_dir : nullptr;
    }
    if (home == nullptr) return {};
    return std::filesystem::path(home) / ".cups" / "lpoptions";
}

bool possible_name(std::string_view name) {
    // To CUPS an empty name means "the default", and a NUL would cut the name short.
    return !name.empty() && name.find('\0') == std::string_view::npos;
}

}  // namespace

Expected<std::string> read_default_printer() {
    CupsConnection connection(kCupsQuestionLimit);
    if (!connection) return Failure{std::string(kNoAnswerText)};
    const std::lock_guard lock(lpoptions_mutex());
    cups_dest_t* dest = cupsGetNamedDest(connection.http(), nullptr, nullptr);
    if (dest == nullptr) {
        if (connection.last_answer() == CupsAnswer::no_answer) {
            return Failure{std::string(kNoAnswerText)};
        }
        return std::string();
    }
    std::string name = dest->name != nullptr ? dest->name : "";
    cupsFreeDests(1, dest);
    return name;
}

std::string default_printer_name() {
    Expected<std::string> name = read_default_printer();
    return name ? std::move(*name) : std::string();
}

DefaultChange make_default_printer(std::string_view name) {
    if (!possible_name(name)) return DefaultChange::refused;
    return write_default(std::string(name), nullptr, false);
}

bool set_default_printer(std::string_view name) {
    return make_default_printer(name) == DefaultChange::done;
}

std::string own_default_printer() {
    const std::lock_guard lock(lpoptions_mutex());
    const std::filesystem::path path = user_lpoptions();
    return path.empty() ? std::string() : default_in_lpoptions(read_file(path).value_or(""));
}

DefaultChange put_back_own_default(std::string_view own) {
    if (own.find('\0') != std::string_view::npos) return DefaultChange::refused;
    const std::size_t slash = own.find('/');
    const std::string name(own.substr(0, slash));
    const std::string instance =
        slash == std::string_view::npos ? std::string() : std::string(own.substr(slash + 1));
    if (name.empty() && !own.empty()) return DefaultChange::refused;
    // A line that names a printer the system no longer has counted for nothing before the switch
    // either: without ours, the system's default holds again, as it did then.
    return write_default(name, instance.empty() ? nullptr : instance.c_str(), true);
}

}  // namespace brisko
