#pragma once

#include <windows.h>

#include <vector>

namespace brisko {

// The handles that a child started with CreateProcessW inherits, and those alone, even while
// other threads start children with inheritable handles of their own. Put into the start-up
// information with attach(); the flags then need EXTENDED_STARTUPINFO_PRESENT.
class InheritedHandles {
  public:
    explicit InheritedHandles(std::vector<HANDLE> handles);
    ~InheritedHandles();
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    // Sets the list in `startup`; false when the system could not make it, and the child would
    // then inherit every inheritable handle of this process.
    bool attach(STARTUPINFOEXW& startup);

  private:
    std::vector<HANDLE> handles_;
    std::vector<char> memory_;
    bool made_ = false;
};

}  // namespace brisko
