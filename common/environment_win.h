#pragma once

#include <optional>
#include <string>

namespace brisko {

// The variable's value as the system keeps it, in UTF-16 (an empty value is a value); nothing
// when it is unset or holds an unpaired surrogate. Any length.
std::optional<std::wstring> environment_value_wide(const wchar_t* name);

}  // namespace brisko
