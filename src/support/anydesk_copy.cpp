/*
 * Gives the path of the AnyDesk program kept in the data folder. A kept copy that passes the size
 * and signature checks is reused. Otherwise the program is downloaded from the service's
 * /downloads path, capped, checked by looks_like_windows_program, and written privately. The
 * signature is then checked on the written file.
 */
#include "support/anydesk_copy.h"

#include "common/data_dir.h"
#include "common/file_io.h"
#include "support/windows_program.h"

namespace brisko {

namespace fs = std::filesystem;

namespace {

bool signed_program(const RemoteHelpSystem& system, const fs::path& file) {
    // A system without a verify_signature function counts every file as unsigned, so on it no copy
    // is ever reused or kept.
    return system.verify_signature && system.verify_signature(file);
}

// The kept copy when it is big enough and signed.
bool usable_copy(const RemoteHelpSystem& system, const fs::path& file) {
    std::error_code error;
    // A size that cannot be read makes the copy unusable instead of failing the call.
    const auto size = fs::file_size(file, error);
    return !error && size >= kMinProgramBytes && signed_program(system, file);
}

}  // namespace

HttpOptions anydesk_download_options() {
    HttpOptions options;
    options.user_agent.clear();
    options.total_timeout = std::chrono::minutes(5);
    options.max_body = kAnyDeskDownloadCap;
    return options;
}

Expected<fs::path> kept_anydesk(const RemoteHelpSystem& system, const std::string& api_base_url,
                                const HttpOptions& http) {
    std::error_code error;
    if (!create_data_dir(error)) return Failure{error.message()};
    const fs::path copy = data_dir() / "AnyDesk.exe";
    // The error_code overload keeps a failing existence check from throwing; it falls through to
    // the download.
    if (fs::exists(copy, error) && usable_copy(system, copy)) return copy;

    const std::string url = api_base_url + "/downloads/AnyDesk.exe";
    Expected<HttpAnswer> answer = HttpClient(http).get(url);
    if (!answer) return Failure{"Downloaden mislukt (" + answer.error() + ")"};
    if (answer->status >= 400) {
        return Failure{"Downloaden mislukt (" + http_status_failure(*answer, url) + ")"};
    }
    std::string& body = answer->body;
    if (body.size() > kAnyDeskDownloadCap) body.resize(kAnyDeskDownloadCap);
    if (!looks_like_windows_program(body)) return Failure{std::string(kNotAProgram)};
    // Started later from here: written whole and with a list that no other account may change.
    if (const std::error_code failed = replace_private_file(copy, body)) {
        return Failure{failed.message()};
    }
    // A copy that fails the signature check is removed, so nothing unsigned is left in the data
    // folder.
    if (!signed_program(system, copy)) {
        fs::remove(copy, error);
        return Failure{std::string(kNotAProgram)};
    }
    return copy;
}

}  // namespace brisko
