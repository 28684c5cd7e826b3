/*
 * Works out where a saved screen goes: the Documents folder, or the data folder when Documents is
 * empty, plus a file name stamped with the request's local second.
 */
#include "main/pdf/pdf_file.h"

namespace brisko {

std::filesystem::path pdf_folder(const std::filesystem::path& documents,
                                 const std::filesystem::path& data_folder) {
    return (documents.empty() ? data_folder : documents) / kPdfFolderName;
}

std::string pdf_file_name(const std::tm& local) {
    char stamp[64];
    // The stamp is 17 characters, so 64 bytes leave room; strftime returns the count written,
    // which sizes the string.
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H%M%S", &local);
    return "Brisko " + std::string(stamp, n) + ".pdf";
}

std::string pdf_file_name_at(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return pdf_file_name(local);
}

}  // namespace brisko
