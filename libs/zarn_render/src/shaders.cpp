#include "zarn_render/shaders.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "zarn_base/file.hpp"
#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"

namespace zarn_render {

namespace util {
std::atomic<bool> RAY_TRACED{false};
}  // namespace util

namespace shaders {
namespace {

constexpr std::string_view kMultisampledDepth = "texture_depth_multisampled_2d";
constexpr std::string_view kSingleDepth = "texture_depth_2d";

auto logger() { return zarn_base::log::logger("zarn_render"); }

void append_piece(std::string& out, std::string_view piece) {
  if (!out.empty() && out.back() != '\n') {
    out += '\n';
  }
  out += piece;
}

}  // namespace

std::optional<std::string_view> builtin(std::string_view file_name) {
  const std::span<const BuiltinText> texts = builtin_texts();
  const auto found = std::lower_bound(texts.begin(), texts.end(), file_name,
                                      [](const BuiltinText& entry, std::string_view name) { return entry.name < name; });
  if (found == texts.end() || found->name != file_name) {
    return std::nullopt;
  }
  return found->text;
}

std::string far_land_line(bool far_land) {
  return std::string("const FAR_LAND: bool = ") + (far_land ? "true" : "false") + ";\n";
}

std::string assemble(const ModuleText& module, bool ray_traced) {
  std::string out;
  if (module.common) {
    out += wgsl::common;
    append_piece(out, ray_traced ? wgsl::rt_on : wgsl::rt_off);
    out += '\n';
  }
  if (module.far_land) {
    append_piece(out, far_land_line(*module.far_land));
  }
  for (const std::string_view piece : module.pieces) {
    append_piece(out, piece);
  }
  if (module.scene_samples) {
    out = for_scene_samples(std::move(out), *module.scene_samples);
  }
  return out;
}

std::string assemble_ray_tracing(std::string_view own, std::string_view livery) {
  const size_t line_end = own.find('\n');
  const std::string_view first_line = own.substr(0, line_end);
  const std::string_view rest = line_end == std::string_view::npos ? std::string_view{} : own.substr(line_end + 1);
  std::string out(first_line);
  out += '\n';
  out += livery;
  append_piece(out, rest);
  return out;
}

std::string for_scene_samples(std::string text, uint32_t samples) {
  if (samples >= 2) {
    return text;
  }
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(kMultisampledDepth); at != std::string::npos; at = text.find(kMultisampledDepth, from)) {
    out.append(text, from, at - from);
    out += kSingleDepth;
    from = at + kMultisampledDepth.size();
  }
  out.append(text, from);
  return out;
}

std::string override_text(std::string_view variable, std::string_view file_name, std::string_view built_in) {
  const std::string name(variable);
  return override_text_in(variable, std::getenv(name.c_str()), file_name, built_in);
}

std::string override_text_in(std::string_view variable, const char* folder, std::string_view file_name,
                             std::string_view built_in) {
  if (folder == nullptr) {
    return std::string(built_in);
  }
  const std::filesystem::path root(folder);
  const std::filesystem::path path = root / std::filesystem::path(file_name);
  const auto fall_back = [&](const std::string& why) {
    logger()->warn("{}: {}: {}; using the built-in one", variable, path.string(), why);
    return std::string(built_in);
  };
  auto file = zarn_base::open_beneath(root, std::filesystem::path(file_name));
  if (!file) {
    return fall_back(file.error().message());
  }
  const std::string limit_message = "the file is larger than the limit of " +
                                    std::to_string(kOverrideLimitBytes / (1024 * 1024)) + " MiB (" +
                                    std::to_string(kOverrideLimitBytes) + " bytes)";
  auto bytes = zarn_base::read_to_end_limited(*file, kOverrideLimitBytes, limit_message);
  if (!bytes) {
    return fall_back(bytes.error().message());
  }
  std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!zarn_base::is_utf8(text)) {
    return fall_back("the file is not UTF-8 text");
  }
  logger()->info("{}: {}", variable, path.string());
  return text;
}

}  // namespace shaders
}  // namespace zarn_render
