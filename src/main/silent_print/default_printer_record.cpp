#include "main/silent_print/default_printer_record.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common/data_dir.h"
#include "common/file_io.h"
#include "common/json_record.h"

namespace brisko {

namespace {

constexpr std::string_view kOwnKey = "terugzetten";
constexpr std::string_view kStandInKey = "tijdelijk";

std::filesystem::path record_path() {
    return data_dir() / kDefaultPrinterFile;
}

}  // namespace

std::string pending_default_text(const PendingDefault& pending) {
    const nlohmann::json record = {{kOwnKey, pending.own}, {kStandInKey, pending.stand_in}};
    // A name that is not UTF-8 cannot be put back by the print system either; written with
    // replacement characters, it is refused at its restore instead of stopping the switch here.
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<PendingDefault> parse_pending_default(std::string_view text) {
    static const StringRecordShape kShape{{kOwnKey, kStandInKey}, false};
    auto fields = read_string_record(text, kShape);
    if (!fields) return std::nullopt;
    return PendingDefault{std::move((*fields)[0]), std::move((*fields)[1])};
}

bool keep_pending_default(const PendingDefault& pending) {
    std::error_code error;
    if (!create_data_dir(error)) return false;
    return !replace_private_file(record_path(), pending_default_text(pending));
}

std::optional<PendingDefault> read_pending_default() {
    const auto text = read_file(record_path());
    if (!text) return std::nullopt;
    return parse_pending_default(*text);
}

void forget_pending_default() {
    std::error_code ignored;
    std::filesystem::remove(record_path(), ignored);
}

}  // namespace brisko
