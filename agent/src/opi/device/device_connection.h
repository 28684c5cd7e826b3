#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/unique_fd.h"
#include "opi/opi_shared.h"
#include "opi/xml/xml.h"

namespace brisko {

// What a DeviceResponse reports back for one DeviceRequest.
struct DeviceAnswer {
    std::vector<std::string> output_targets;  // one per Output, in order
    bool had_input = false;
    std::string input_target;
    std::optional<bool> input_answer;  // nothing: the question timed out
};

// The DeviceResponse text for a request, byte for byte.
std::string device_response(const XmlElement& request, const DeviceAnswer& answer);

// A terminal's output to a display or a printer, applied to the payment within its bounds. True
// for the first receipt that the bounds kept out, so that the caller logs that once.
bool apply_device_output(Betaling& payment, const std::string& target,
                         const std::vector<std::string>& lines);

// The lines of an Output: each TextLine's text without trailing blanks, CR and LF.
std::vector<std::string> output_lines(const XmlElement& output);

// Serves one terminal connection on the device port until it closes or fails, telling the
// device connections (its `place` there) when it hears from the terminal.
void handle_device_connection(std::shared_ptr<OpiShared> opi, UniqueFd connection,
                              std::uint64_t place);

}  // namespace brisko
