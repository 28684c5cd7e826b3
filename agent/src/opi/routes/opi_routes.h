#pragma once

#include <string_view>

#include "http/agent_handle.h"
#include "http/reply.h"

namespace brisko {

// Every request whose path begins with "/opi/".
Reply handle_opi(const AgentHandle& handle, std::string_view method, std::string_view path,
                 std::string_view query, std::string_view body);

}  // namespace brisko
