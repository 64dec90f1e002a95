#include "zarn_render/testing/gltf_validator.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace zarn_render::testing {
namespace {

constexpr std::string_view kCleanReport = ": 0 errors, 0 warnings";

std::optional<std::filesystem::path> node_program() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    for (const char* name : {"node", "nodejs"}) {
      const auto candidate = std::filesystem::path(folder) / name;
      if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<GltfValidator> find_gltf_validator(const std::filesystem::path& script,
                                                 const std::filesystem::path& validator, std::string& why_not) {
  if (!std::filesystem::exists(validator / "package.json")) {
    why_not = "the glTF validator (npm package gltf-validator) is not in " + validator.string() +
              ": ./dev test fetches it with .dev/gltf-validator-install.sh";
    return std::nullopt;
  }
  const auto node = node_program();
  if (!node) {
    why_not = "Node.js (the nodejs package) is not installed: it runs the glTF validator";
    return std::nullopt;
  }
  return GltfValidator{*node, script, validator};
}

ValidatorReport run_gltf_validator(const GltfValidator& validator, const std::vector<std::filesystem::path>& files,
                                   const std::filesystem::path& scratch) {
  std::vector<std::string> args = {validator.node.string(), validator.script.string(), validator.validator.string()};
  for (const auto& file : files) {
    args.push_back(file.string());
  }
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const auto output = scratch / "validator.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, validator.node.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ValidatorReport report;
  if (spawned != 0) {
    report.output = "could not start " + validator.node.string();
    return report;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    report.output = "the validator did not finish";
    return report;
  }
  std::ifstream in(output);
  report.status = WEXITSTATUS(status);
  report.output = std::string(std::istreambuf_iterator<char>(in), {});
  for (auto at = report.output.find(kCleanReport); at != std::string::npos;
       at = report.output.find(kCleanReport, at + 1)) {
    ++report.clean;
  }
  return report;
}

}  // namespace zarn_render::testing
