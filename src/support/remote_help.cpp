#include "support/remote_help.h"

#include <atomic>

#include "common/text_excerpt.h"
#include "support/anydesk_copy.h"
#include "support/relay_settings.h"

namespace brisko {

namespace {

// Two quick choices would start two tools or stack two boxes; the first one is enough.
std::atomic<bool> g_remote_help_running{false};

class RunningFlag {
  public:
    RunningFlag() : owner_(!g_remote_help_running.exchange(true)) {}
    ~RunningFlag() {
        if (owner_) g_remote_help_running.store(false);
    }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

    bool owner() const { return owner_; }

  private:
    bool owner_;
};

// The error detail when no tool started; nothing when one did.
std::optional<std::string> start_a_tool(const RemoteHelpSystem& system, bool french,
                                        const std::string& api_base_url) {
    std::optional<std::filesystem::path> program;
    if (system.find_rustdesk) program = system.find_rustdesk();
    if (!program && system.find_anydesk) program = system.find_anydesk();
    if (!program && system.offers_download) {
        Expected<std::filesystem::path> copy = kept_anydesk(system, api_base_url);
        if (!copy) return copy.error();
        program = *copy;
    }
    if (!program) return std::string(kNoRemoteTool.pick(french));
    const std::optional<std::string> error =
        system.start ? system.start(*program) : std::optional<std::string>("niet beschikbaar");
    if (error) return "Starten mislukt (" + *error + ")";
    return std::nullopt;
}

}  // namespace

std::string remote_help_box_text(bool french, std::string_view error, std::string_view email) {
    // The error may quote the server (a redirect's URL): only an excerpt goes into the box.
    return std::string(kRemoteHelpFailed.pick(french)) + "\n\n" + excerpt(error, kDetailExcerpt) +
           "\n\n" + std::string(kRemoteHelpContact.pick(french)) + ": " + std::string(email);
}

void remote_help(const ShellSeam& shell, const RemoteHelpSystem& system,
                 const std::string& api_base_url) {
    const RunningFlag running;
    if (!running.owner()) return;
    const bool french_now = shell.is_french && shell.is_french();
    const std::optional<std::string> error = start_a_tool(system, french_now, api_base_url);
    if (!error || !shell.show_warning) return;
    const bool french = shell.is_french && shell.is_french();
    shell.show_warning(kRemoteHelpTitle.pick(french),
                       remote_help_box_text(french, *error, support_email()));
}

}  // namespace brisko
