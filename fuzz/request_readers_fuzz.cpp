// Every reader of what a page sends the device service, and of the pairing record, on any bytes:
// none may crash, hang or accept a record that breaks its own rules.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/config.h"
#include "common/form_decode.h"
#include "common/utf8.h"
#include "opi/routes/amount.h"
#include "opi/routes/opi_requests.h"
#include "printer/print_request.h"
#include "scale/scale_query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const auto request = brisko::read_print_request(input)) {
        // Text fields come from JSON strings: always valid UTF-8.
        if (!brisko::is_valid_utf8(request->printer) || !brisko::is_valid_utf8(request->data))
            std::abort();
    }
    if (const auto config = brisko::parse_config(input)) {
        if (brisko::trim_unicode_whitespace(config->token).empty()) std::abort();
    }
    brisko::read_instelling(input);
    if (const auto payment = brisko::read_betaal_aanvraag(input)) {
        if (const auto amount = brisko::normalize_amount(payment->bedrag)) {
            if (amount->size() < 4 || (*amount)[amount->size() - 3] != '.') std::abort();
        }
    }
    brisko::read_b(input);
    brisko::check_scale_query(input);
    if (!brisko::is_valid_utf8(brisko::form_decode(input))) std::abort();
    return 0;
}
