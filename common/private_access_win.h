#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace brisko {

// The text form of the SID of the account this process runs as ("S-1-5-21-…").
std::optional<std::wstring> own_account_sid();

// The access list of what the shell keeps to itself: full access for the account that runs it,
// the local system account and the Administrators group, nobody else, and nothing taken over
// from the folder above (a protected list).
class PrivateAccess {
  public:
    // For a folder, the entries also pass on to the files and folders made inside it.
    enum class Kind { file, folder };
    explicit PrivateAccess(Kind kind);

    // The security to create the file or folder with; null when it could not be made (see error).
    SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }
    const std::error_code& error() const { return error_; }

  private:
    struct LocalFreer {
        void operator()(void* memory) const { ::LocalFree(memory); }
    };
    std::unique_ptr<void, LocalFreer> descriptor_;
    SECURITY_ATTRIBUTES attributes_{};
    std::error_code error_;
};

}  // namespace brisko
