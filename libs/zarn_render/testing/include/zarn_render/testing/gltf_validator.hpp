// Test helper: runs the glTF validator (the npm package gltf-validator, under Node.js) over GLB
// files, so the files our writers make are checked by a reader that is not ours.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zarn_render::testing {

struct GltfValidator {
  std::filesystem::path node;       // the Node.js program
  std::filesystem::path script;     // our script that reports each file
  std::filesystem::path validator;  // the folder of the npm package
};

struct ValidatorReport {
  int status = -1;
  std::string output;
  // The files reported with no errors and no warnings.
  std::size_t clean = 0;
};

// The validator, or why it cannot run here (the package not fetched, Node.js missing): tests skip
// with that text.
std::optional<GltfValidator> find_gltf_validator(const std::filesystem::path& script,
                                                 const std::filesystem::path& validator, std::string& why_not);

// Runs it over the files, its output written to a file in `scratch`.
ValidatorReport run_gltf_validator(const GltfValidator& validator, const std::vector<std::filesystem::path>& files,
                                   const std::filesystem::path& scratch);

}  // namespace zarn_render::testing
