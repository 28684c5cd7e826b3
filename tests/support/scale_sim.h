#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brisko::testing {

// sim/scale.py playing a counter scale on a pseudo-terminal that `link` points to, for one test.
// `mode` is the simulator's answer mode, e.g. {"--weight", "1234"} or {"--silent"}. Starting one
// does not wait for it, so that several can start side by side; terminal() waits.
class ScaleSim {
  public:
    ScaleSim(const std::filesystem::path& link, const std::vector<std::string>& mode);
    ~ScaleSim();  // stops the simulator, which removes its link
    ScaleSim(const ScaleSim&) = delete;
    ScaleSim& operator=(const ScaleSim&) = delete;

    // The terminal the link points to, once the link is there; "" when the simulator did not come
    // up.
    const std::string& terminal();

  private:
    pid_t pid_ = -1;
    int ready_pipe_ = -1;  // the simulator's output until its ready line is read
    std::string terminal_;
};

}  // namespace brisko::testing
