#pragma once

// The toolkit ends the program with an abort (and a core dump) when it cannot start, for
// example without a display, with a text that blames the installation. While the application
// object is made, such an end becomes the program's own start failure: "Brisko POS kon niet
// starten" and the error on standard error, and a failure status.

namespace brisko {

inline constexpr char kStartFailure[] = "Brisko POS kon niet starten";

class ToolkitStartWatch {
  public:
    ToolkitStartWatch();
    ~ToolkitStartWatch() { end(); }
    ToolkitStartWatch(const ToolkitStartWatch&) = delete;
    ToolkitStartWatch& operator=(const ToolkitStartWatch&) = delete;

    // The application object stands: the toolkit's messages go their usual way again.
    void end();

  private:
    bool watching_ = true;
};

}  // namespace brisko
