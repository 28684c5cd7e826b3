#pragma once

// Whether a file or folder is the shell's own: only this account, the local system and the
// Administrators may change what it holds. The data folder holds what later runs as
// administrator, the pairing record and the kept AnyDesk copy, so a folder that others may change
// is made private, or not used.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace brisko {

// One entry of an access list, as far as the decision needs it.
struct AccessEntry {
    std::wstring sid;      // text form ("S-1-1-0"); empty for entries of a kind without a plain SID
    std::uint32_t rights;  // the access mask
    bool allows;           // deny entries only take rights away and never matter here
};

// The owner and the access list of a file or folder.
struct ObjectSecurity {
    std::wstring owner;
    bool has_list = true;  // no list at all lets everybody do anything
    std::vector<AccessEntry> entries;
};

// True when another account than `own_sid`, the local system and the Administrators may change
// the object: it owns it, or an entry (also one that only passes on to what is made inside)
// gives another any right to write, append, delete, change attributes, the list or the owner.
// CREATOR OWNER and OWNER RIGHTS stand for an owner, which is one of those three.
bool others_can_change(const ObjectSecurity& security, std::wstring_view own_sid);

// The object's owner and access list; nothing (with the system's error) when they cannot be read.
std::optional<ObjectSecurity> read_security(const std::filesystem::path& path,
                                            std::error_code& error);

// The error of a folder that others may change and that could not be made private.
std::error_code folder_not_private();

// Keeps an existing folder private: one that others may change gets the private access list
// (this account, SYSTEM, Administrators; passed on to what is made inside; not inheriting from
// above), and this account as its owner when another one owned it. An error when its security
// could not be read or it could not be made private (folder_not_private()).
std::error_code keep_folder_private(const std::filesystem::path& folder);

// True only for a file or folder whose security can be read and lets no other account change it.
bool only_ours(const std::filesystem::path& path);

}  // namespace brisko
