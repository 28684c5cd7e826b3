/*
 * Orders printer names for the till. Each non-blank name is paired with its lower_case_utf8 form,
 * the pairs are stably sorted on that form, and an exact repeat of the name just kept is dropped.
 */
#include "printer/printer_list.h"

#include <algorithm>
#include <utility>

#include "common/utf8.h"

namespace brisko {

std::vector<std::string> sort_printer_names(std::vector<std::string> names) {
    std::vector<std::pair<std::string, std::string>> keyed;  // lower-case form, name
    keyed.reserve(names.size());
    for (auto& name : names) {
        if (trim_unicode_whitespace(name).empty()) continue;
        std::string key = lower_case_utf8(name);
        keyed.emplace_back(std::move(key), std::move(name));
    }
    // std::string compares its chars as unsigned bytes, which is UTF-8 code-point order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (auto& [key, name] : keyed) {
        // Compares names, not keys, so only neighbouring exact copies merge: {"a","A","a"} stays
        // three.
        if (!sorted.empty() && sorted.back() == name) continue;
        sorted.push_back(std::move(name));
    }
    return sorted;
}

}  // namespace brisko
