#pragma once

#include <boost/beast/http/fields.hpp>
#include <string_view>

namespace brisko {

// The value of the first Origin header in any ASCII case; "" when there is none.
std::string_view first_origin(const boost::beast::http::fields& fields);

}  // namespace brisko
