#pragma once

#include <filesystem>
#include <string>

namespace brisko {

class App;

// Saves what the window with that label shows as a PDF in the PDF folder, then opens it; a failure
// is logged and shown. Returns at once: the engine finishes later, on the event loop. A window
// that does not exist is no error. Event-loop thread.
void save_window_pdf(const App& app, const std::string& label);

// The user's Documents folder now; empty when the desktop does not say.
std::filesystem::path documents_folder();

}  // namespace brisko
