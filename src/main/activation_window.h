#pragma once

class QWidget;

namespace brisko {

class App;

// The pairing window with the embedded pairing page and its bridge into the shell.
QWidget* make_activation_window(App& app);

}  // namespace brisko
