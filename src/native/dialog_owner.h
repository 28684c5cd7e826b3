#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace brisko {

class App;

// The windows that may own the shell's dialogs, in order of preference: the till, the pairing
// window, the customer display.
inline constexpr std::array<std::string_view, 3> kDialogOwnerLabels = {"kassa", "activeren",
                                                                       "display"};

// The first label in kDialogOwnerLabels whose window `exists`; nothing when none does.
std::optional<std::string_view> first_existing_label(
    const std::function<bool(std::string_view)>& exists);

// The window that owns the shell's dialogs now: the till window, else the pairing window, else
// the customer display; null when none is open. The pointer turns null by itself when the window
// closes later, so a caller may keep it for several boxes. Any thread.
QPointer<QWidget> first_existing_window(const App& app);

}  // namespace brisko
