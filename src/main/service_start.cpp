/*
 * Starts the background services once per process: under the services mutex, a stored agent means
 * they already run; otherwise it starts the print server, stores its agent handle, then starts
 * address sync and delayed remote setup on detached threads.
 */
#include "main/service_start.h"

#include <thread>

#include "common/log_callback.h"
#include "http/server.h"
#include "main/app.h"
#include "main/support_shell.h"
#include "opi/opi_shared.h"
#include "support/remote_setup.h"
#include "update/status_report.h"

namespace brisko {

void start_services(App& app, const Config& config) {
    Services& services = app.services();
    const std::lock_guard lock(services.mutex);
    // Checked and set under one lock, so concurrent callers cannot both start the services.
    if (services.agent) return;
    const LogCallback log = log_to_file();
    AgentHandle handle{till_base_url(config.kassa_url), log, create_opi_shared(log)};
    // std::thread copies its arguments, so the server gets its own handle before the original is
    // moved into services.agent below.
    std::thread(start_print_server, handle, ServerOptions{}).detach();
    services.agent = std::move(handle);
    std::thread(ip_sync_loop, config, built_in_status_report()).detach();
    std::thread(delayed_remote_setup, support_shell(app), built_in_remote_setup_job()).detach();
}

}  // namespace brisko
