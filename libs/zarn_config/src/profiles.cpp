#include "zarn_config/profiles.hpp"

#include <mutex>
#include <shared_mutex>

namespace zarn_config::profiles {
namespace {

struct Context {
  std::filesystem::path root;
  std::optional<std::string> profile_id;
};

std::shared_mutex context_mutex;
std::optional<Context> context;

}  // namespace

void set_context(std::filesystem::path root, std::optional<std::string> profile_id) {
  std::unique_lock lock(context_mutex);
  context = Context{std::move(root), std::move(profile_id)};
}

std::optional<std::filesystem::path> context_root() {
  std::shared_lock lock(context_mutex);
  if (!context) {
    return std::nullopt;
  }
  return context->root;
}

std::optional<std::filesystem::path> context_data_dir() {
  std::shared_lock lock(context_mutex);
  if (!context) {
    return std::nullopt;
  }
  if (!context->profile_id) {
    return context->root;
  }
  return context->root / "profiles" / *context->profile_id;
}

std::optional<std::string> current_profile_id() {
  std::shared_lock lock(context_mutex);
  if (!context) {
    return std::nullopt;
  }
  return context->profile_id;
}

}  // namespace zarn_config::profiles
