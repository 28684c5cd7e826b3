/*
 * Holds environment changes for the life of one object. The constructor records each variable's
 * earlier state before changing it, and the destructor writes those records back in the map's name
 * order. Copying is deleted, so the restore runs once.
 */
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace brisko::testing {

// Environment variables set (a value) or removed (nothing) for one scope, put back afterwards.
class ScopedEnv {
  public:
    using Changes = std::map<std::string, std::optional<std::string>>;

    explicit ScopedEnv(const Changes& changes) {
        for (const auto& [name, value] : changes) {
            const char* old = std::getenv(name.c_str());
            // An unset variable is saved as nothing, so the destructor removes it again instead of
            // leaving it set to an empty value.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            apply(name, value);
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) apply(name, value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace brisko::testing
