// Windows: the set-up runs, its script started through an elevated PowerShell.

#include "opi/network/child_process.h"
#include "support/program_files_win.h"
#include "support/remote_setup.h"
#include "support/rustdesk_files.h"

namespace brisko {

namespace {

// PowerShell without a console window, its outputs captured, waited for; the command inside it
// waits at most 600,000 ms for the elevated script.
ElevatedRun run_powershell(const std::string& command) {
    const auto ran =
        run_child({"powershell", "-NoProfile", "-NonInteractive", "-Command", command});
    ElevatedRun run;
    if (!ran) {
        run.start_error = ran.error();
        return run;
    }
    run.exit_code = ran->exit_code;
    run.error_output = ran->error_output;
    return run;
}

}  // namespace

RemoteSetupSystem this_system_remote_setup() {
    RemoteSetupSystem system;
    system.supported = true;
    system.note_unsupported = [] {};
    system.find_program = [] { return find_rustdesk_exe(); };
    system.verify_signature = authenticode_signed;
    system.run_elevated = run_powershell;
    return system;
}

}  // namespace brisko
