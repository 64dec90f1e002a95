// The process-wide profiles context: the profiles root and the profile this process plays as.
// The settings store asks it where the settings folder and `config.toml` are; the profile store
// sets it at start-up and when the player switches profile. Every function is safe on any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zarn_config::profiles {

// Records the root and the optional current profile id as the context, replacing any earlier one.
void set_context(std::filesystem::path root, std::optional<std::string> profile_id);

// A copy of the recorded root; none before the first `set_context`.
std::optional<std::filesystem::path> context_root();

// None without a context; the root when the context names no profile; else the root joined with
// "profiles" and the profile's id (not checked).
std::optional<std::filesystem::path> context_data_dir();

// A copy of the current profile's id; none without a context or without a profile.
std::optional<std::string> current_profile_id();

}  // namespace zarn_config::profiles
