// The elevation type of this process's token as a digit, for the stand-in installer and its test:
// "1" default (no split token), "2" full, "3" limited; "?" when it cannot be read.
#pragma once

#include <windows.h>

#include <string>

inline std::string own_elevation_type() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return "?";
    TOKEN_ELEVATION_TYPE type{};
    DWORD size = 0;
    const bool known =
        ::GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size) != 0;
    ::CloseHandle(token);
    return known ? std::to_string(static_cast<int>(type)) : "?";
}
