// The three POSIX calls that the tests use to set up their environment and folders, for the
// Windows test programs (the build puts this header in front of every test file there).
#pragma once

#include <direct.h>
#include <stdlib.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

// Paths are wide on Windows: the tests hand path.c_str() over as the value.
inline int setenv(const char* name, const wchar_t* value, int overwrite) {
    if (overwrite == 0 && std::getenv(name) != nullptr) return 0;
    const std::wstring wide_name(name, name + std::strlen(name));
    if (_wputenv_s(wide_name.c_str(), value) != 0) return -1;
    // An empty value removes the variable from the C library's copy; the system's environment,
    // which the programs read, can hold it empty.
    if (*value == L'\0' && !::SetEnvironmentVariableW(wide_name.c_str(), L"")) return -1;
    return 0;
}

// Texts are UTF-8, as on every other system: "Pawe\xC5\x82" sets the system's value to "Paweł".
// Bytes that are not UTF-8 give a value that is not valid Unicode either: each byte from 0x80 on
// becomes an unpaired surrogate, as Windows' UTF-16 environment can hold.
inline int setenv(const char* name, const char* value, int overwrite) {
    std::wstring wide;
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, value, -1, nullptr, 0);
    if (length > 0) {
        wide.resize(static_cast<std::size_t>(length));
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, value, -1, wide.data(), length);
    } else {
        for (const char* c = value; *c != '\0'; ++c) {
            const auto byte = static_cast<unsigned char>(*c);
            wide.push_back(static_cast<wchar_t>(byte < 0x80 ? byte : 0xDC00 | byte));
        }
    }
    return setenv(name, wide.c_str(), overwrite);
}

inline int unsetenv(const char* name) {
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

// Replaces the trailing "XXXXXX" with random letters and creates the folder.
inline char* mkdtemp(char* pattern) {
    const std::size_t length = std::strlen(pattern);
    if (length < 6) return nullptr;
    static thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = length - 6; i < length; ++i)
            pattern[i] = "abcdefghijklmnopqrstuvwxyz"[random() % 26];
        if (_mkdir(pattern) == 0) return pattern;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}
