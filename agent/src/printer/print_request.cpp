/*
 * Turns a /print body into a PrintRequest through the shared string-record reader, whose fields
 * come back in the order the shape names them: printer, then data.
 */
#include "printer/print_request.h"

#include "common/json_record.h"

namespace brisko {

std::optional<PrintRequest> read_print_request(std::string_view body) {
    static const StringRecordShape kShape{{"printer", "data"}, false};
    auto fields = read_string_record(body, kShape);
    if (!fields) return std::nullopt;
    return PrintRequest{std::move((*fields)[0]), std::move((*fields)[1])};
}

}  // namespace brisko
