#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

// Where a saved screen goes: one fixed folder, one file per second of the request.

namespace brisko {

// The folder's name inside the Documents folder (or the data folder).
inline constexpr std::string_view kPdfFolderName = "Brisko PDF";

// "Brisko PDF" in `documents`, or in `data_folder` when the Documents folder is unknown (empty).
std::filesystem::path pdf_folder(const std::filesystem::path& documents,
                                 const std::filesystem::path& data_folder);

// "Brisko 2026-12-14 153012.pdf" for a request at that local date and time.
std::string pdf_file_name(const std::tm& local);

// The file name for a request at `when`, in local time.
std::string pdf_file_name_at(std::time_t when);

}  // namespace brisko
