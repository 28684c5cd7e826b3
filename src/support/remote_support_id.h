#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/shell_seam.h"

// The remote-support id: the number under which support finds this till. The RustDesk id that
// the set-up recorded, else AnyDesk's own id.

namespace brisko {

// AnyDesk's configuration files, in the order they are read.
std::vector<std::filesystem::path> anydesk_config_files();

// The id of the first line of an AnyDesk configuration text that begins with "ad.anynet.id=",
// trimmed (possibly empty); nothing when no line does. Lines end at a line feed, one carriage
// return before it removed.
std::optional<std::string> anydesk_id_in(std::string_view text);

// The RustDesk id when it is known, else the id in the first AnyDesk file that has the line
// (unreadable files and files that are not UTF-8 skipped), else "". Reads the files each time.
std::string remote_support_id(
    const std::vector<std::filesystem::path>& anydesk_files = anydesk_config_files());

// Only the characters 0 to 9 of `id`, in order.
std::string remote_id_digits(std::string_view id);

// The script that publishes the id's digits to the till page; nothing when it has no digits.
// Only digits ever stand between the quotes, so no id can change what the script does.
std::optional<std::string> remote_id_script(std::string_view id);

// Hands the remote-support id to the till page, when there is an id and a till window.
void push_remote_id(const ShellSeam& shell);

}  // namespace brisko
