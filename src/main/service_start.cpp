#include "main/service_start.h"

#include <thread>

#include "common/log_callback.h"
#include "http/server.h"
#include "main/app.h"
#include "opi/opi_shared.h"

namespace brisko {

void start_services(App& app, const Config& config) {
    Services& services = app.services();
    const std::lock_guard lock(services.mutex);
    if (services.agent) return;
    const LogCallback log = log_to_file();
    AgentHandle handle{till_base_url(config.kassa_url), log, create_opi_shared(log)};
    std::thread(start_print_server, handle, ServerOptions{}).detach();
    services.agent = std::move(handle);
    // The status report and the remote-support set-up join here with the maintenance services.
}

}  // namespace brisko
