#pragma once

#include <cstddef>
#include <string_view>

namespace brisko {

// The smallest download that can be one of the remote-desktop programs.
inline constexpr std::size_t kMinProgramBytes = 1'000'000;

// True for a download that can be a Windows program: at least 1,000,000 bytes, starting "MZ".
// Only a signature check afterwards says whether it may run.
inline bool looks_like_windows_program(std::string_view body) {
    return body.size() >= kMinProgramBytes && body.starts_with("MZ");
}

}  // namespace brisko
