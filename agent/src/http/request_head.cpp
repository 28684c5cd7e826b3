/*
 * Walks the header fields in order and returns the first Origin value, its name compared without
 * regard to ASCII case.
 */
#include "http/request_head.h"

#include <boost/beast/core/string.hpp>

namespace brisko {

std::string_view first_origin(const boost::beast::http::fields& fields) {
    for (const auto& field : fields) {
        if (boost::beast::iequals(field.name_string(), "Origin")) {
            return {field.value().data(), field.value().size()};
        }
    }
    return {};
}

}  // namespace brisko
