#pragma once

#include <chrono>
#include <string>
#include <variant>

#include "scale/scale_query.h"

namespace brisko {

// How long a reading listens for the scale's answer after sending "W".
inline constexpr std::chrono::milliseconds kAnswerWindow{1200};

// What went wrong before the scale could be asked, as the text of the reply and the log.
struct ReadingFailure {
    std::string text;
};

// Opens the port, sets the line, sends "W" and collects what comes back until it holds both STX
// and CR or the answer window closes. The bytes may be none.
std::variant<std::string, ReadingFailure> read_weight(
    const ScaleSettings& settings, std::chrono::milliseconds answer_window = kAnswerWindow);

}  // namespace brisko
