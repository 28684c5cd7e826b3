#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brisko::testing {

// One of the simulators in sim/, run with the system Python for one test. Starting one does not
// wait for it, so that several can start side by side; ready_value() waits for its
// "ready <value>" line. Its error output goes to `stderr_file` when one is given.
class SimProcess {
  public:
    SimProcess(const std::string& script, const std::vector<std::string>& args,
               const std::filesystem::path& stderr_file = {});
    ~SimProcess();  // stops the simulator (SIGTERM) and waits for it
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The text after "ready " on the simulator's first line; "" when it did not come up.
    const std::string& ready_value();

  private:
    pid_t pid_ = -1;
    int ready_pipe_ = -1;
    std::string ready_value_;
};

// sim/scale.py playing a counter scale on a pseudo-terminal that `link` points to. `mode` is the
// simulator's answer mode, e.g. {"--weight", "1234"} or {"--silent"}.
class ScaleSim : public SimProcess {
  public:
    ScaleSim(const std::filesystem::path& link, const std::vector<std::string>& mode);

    // The terminal the link points to, once the link is there.
    const std::string& terminal() { return ready_value(); }
};

}  // namespace brisko::testing
