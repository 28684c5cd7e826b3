#pragma once

#include <memory>
#include <string_view>

#include "http/reply.h"
#include "opi/opi_shared.h"

namespace brisko {

inline constexpr std::string_view kOpiVersion = "0.1.1";
inline constexpr std::string_view kBadRequest = "ongeldige aanvraag";

// One function per route of the payment-terminal link.
Reply opi_info(OpiShared& opi);
Reply opi_instellen(const std::shared_ptr<OpiShared>& opi, std::string_view body);
Reply opi_betaal(const std::shared_ptr<OpiShared>& opi, std::string_view body);
Reply opi_status(OpiShared& opi, std::string_view query);
Reply opi_afbreken(const std::shared_ptr<OpiShared>& opi);
Reply opi_invoer(OpiShared& opi, std::string_view body);

// The id of a status query: the first "id" pair, form-decoded.
std::string status_query_id(std::string_view query);

}  // namespace brisko
