// The boxes as the system's own (native_box_win.cpp), shown on the thread that asks and owned by
// the owner window's native handle.

#include "src/native/gui_thread.h"
#include "src/native/message_box.h"
#include "src/native/native_box.h"

namespace brisko {

namespace {

// The window's native handle; null when there is no window (any more) or no event loop to ask.
// Widgets are only touched on the event-loop thread.
NativeWindow window_hwnd(const QPointer<QWidget>& window) {
    NativeWindow handle = nullptr;
    run_on_gui_thread([&] {
        if (!window.isNull()) handle = reinterpret_cast<NativeWindow>(window->winId());
    });
    return handle;
}

}  // namespace

std::optional<BoxButton> run_box(const QPointer<QWidget>& owner, const BoxContent& content) {
    return run_native_box(window_hwnd(owner), content);
}

}  // namespace brisko
