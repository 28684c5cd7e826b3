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

inline int setenv(const char* name, const char* value, int overwrite) {
    if (overwrite == 0 && std::getenv(name) != nullptr) return 0;
    if (_putenv_s(name, value) != 0) return -1;
    // An empty value removes the variable from the C library's copy; the system's environment,
    // which the programs read, can hold it empty.
    if (*value == '\0' && !::SetEnvironmentVariableA(name, "")) return -1;
    return 0;
}

// Paths are wide on Windows: the tests hand path.c_str() over as the value.
inline int setenv(const char* name, const wchar_t* value, int overwrite) {
    if (overwrite == 0 && std::getenv(name) != nullptr) return 0;
    const std::wstring wide_name(name, name + std::strlen(name));
    if (_wputenv_s(wide_name.c_str(), value) != 0) return -1;
    if (*value == L'\0' && !::SetEnvironmentVariableW(wide_name.c_str(), L"")) return -1;
    return 0;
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
