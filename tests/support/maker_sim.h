#pragma once

// Test support: the maker's-service simulator (sim/maker_service.py) on a free loopback port,
// with its request log. Used by the tests of everything that talks to the maker's service.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/sim_process.h"

namespace brisko::testing {

class MakerSim {
  public:
    explicit MakerSim(const std::vector<std::string>& extra_args = {}) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brisko-maker-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        std::vector<std::string> args = {
            "--port", "0", "--request-log", log_path(), "--version", BRISKO_VERSION, "--quiet"};
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        sim_ = std::make_unique<SimProcess>("maker_service.py", args, dir_ / "stderr.txt");
        const std::string& port = sim_->ready_value();
        if (!port.empty()) base_url_ = "http://127.0.0.1:" + port;
    }
    ~MakerSim() {
        sim_.reset();  // stop it before its files go
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    MakerSim(const MakerSim&) = delete;
    MakerSim& operator=(const MakerSim&) = delete;

    // "http://127.0.0.1:PORT", or "" when the simulator did not come up.
    const std::string& base_url() const { return base_url_; }

    // One parsed request-log line per request received so far.
    std::vector<nlohmann::json> requests() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(log_path());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) lines.push_back(nlohmann::json::parse(line, nullptr, false));
        }
        return lines;
    }

  private:
    std::string log_path() const { return (dir_ / "requests.jsonl").string(); }

    std::filesystem::path dir_;
    std::unique_ptr<SimProcess> sim_;
    std::string base_url_;
};

}  // namespace brisko::testing
