#pragma once

// Test support: a stand-in for the desktop's opener (xdg-open), first on PATH for one scope, so
// that no test ever reaches a real viewer or browser. Each run notes the descriptors it was
// given, what its standard input is and the target it was asked to open, one line per run.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/file_io.h"
#include "src/native/scoped_env.h"

namespace brisko::testing {

class OpenerStandIn {
  public:
    // What one run of the opener noted.
    struct Run {
        std::string descriptors;  // the open descriptors of a child of it, such as "0 1 2 3 "
        std::string input;        // what its standard input is, such as "/dev/null"
        std::string target;
    };

    OpenerStandIn() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brisko-opener-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        // The listing runs in a child whose only descriptor of its own is 3, its view of the
        // folder it lists: "0 1 2 3 " means the opener got its standard streams alone.
        const std::string script =
            "#!/bin/sh\nfds=$(ls /proc/self/fd | tr '\\n' ' ')\n"
            "input=$(readlink /proc/$$/fd/0)\n"
            "printf '%s|%s|%s\\n' \"$fds\" \"$input\" \"$1\" >> '" +
            (folder_ / "opened").string() + "'\n";
        replace_file(folder_ / "xdg-open", script, std::filesystem::perms(0755));
        const char* path = std::getenv("PATH");
        path_.emplace(ScopedEnv::Changes{
            {"PATH", folder_.string() + ":" + std::string(path != nullptr ? path : "")}});
    }
    ~OpenerStandIn() {
        path_.reset();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    OpenerStandIn(const OpenerStandIn&) = delete;
    OpenerStandIn& operator=(const OpenerStandIn&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    // The runs so far, once `count` have arrived or after a generous wait: each opener runs on its
    // own, in any order.
    std::vector<Run> runs(std::size_t count) const {
        std::vector<Run> found;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            found = runs_now();
            if (found.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return found;
    }

    // The targets, in the order the runs noted them.
    std::vector<std::string> opened(std::size_t count) const {
        std::vector<std::string> targets;
        for (const Run& run : runs(count)) targets.push_back(run.target);
        return targets;
    }

    // The runs that have noted themselves by now.
    std::vector<Run> runs_now() const {
        std::vector<Run> found;
        std::istringstream in(read_file(folder_ / "opened").value_or(""));
        for (std::string line; std::getline(in, line);) {
            const std::size_t bar = line.find('|');
            const std::size_t second = line.find('|', bar == std::string::npos ? bar : bar + 1);
            if (second == std::string::npos) continue;
            found.push_back({line.substr(0, bar), line.substr(bar + 1, second - bar - 1),
                             line.substr(second + 1)});
        }
        return found;
    }

  private:
    std::filesystem::path folder_;
    std::optional<ScopedEnv> path_;
};

}  // namespace brisko::testing
