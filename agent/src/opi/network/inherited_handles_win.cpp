/*
 * Builds a Win32 attribute list with one PROC_THREAD_ATTRIBUTE_HANDLE_LIST entry in memory_ and
 * hands it to a STARTUPINFOEXW. made_ records whether the list exists, so attach and the
 * destructor touch it only then.
 */
#include "opi/network/inherited_handles_win.h"

namespace brisko {

InheritedHandles::InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    memory_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    made_ = true;
    // handles_ is a member, so the array passed here stays alive as long as the list does.
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
        ::DeleteProcThreadAttributeList(list);
        made_ = false;
    }
}

InheritedHandles::~InheritedHandles() {
    if (made_) {
        ::DeleteProcThreadAttributeList(
            reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory_.data()));
    }
}

bool InheritedHandles::attach(STARTUPINFOEXW& startup) {
    if (!made_) return false;
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory_.data());
    return true;
}

}  // namespace brisko
