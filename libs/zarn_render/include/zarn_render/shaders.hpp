// The renderer's shader sources: the WGSL texts built into the program and the assembly of a
// pipeline's shader module from them. Every drawing module builds its modules through `assemble`
// when its pipelines are built (never per frame); the shared texts are common.wgsl (the frame
// uniform, the frame bind group and the shared functions), rt_off.wgsl / rt_on.wgsl (the ray-tracing
// functions without or with the traced results), noise.wgsl and fullscreen.wgsl.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarn_render {

namespace util {
// Chooses the ray-tracing text of every module assembled after it is set: set by the renderer's
// construction from the GPU's ray-tracing capability before it builds any module. Any thread.
extern std::atomic<bool> RAY_TRACED;
}  // namespace util

namespace shaders {

// A WGSL text built into the program, under its file name.
struct BuiltinText {
  std::string_view name;
  std::string_view text;
};

// Every built-in text, sorted by file name.
std::span<const BuiltinText> builtin_texts();
// The built-in text of that file name ("common.wgsl"), or none.
std::optional<std::string_view> builtin(std::string_view file_name);

// The shared texts, by file stem.
namespace wgsl {
extern const std::string_view common;
extern const std::string_view rt_off;
extern const std::string_view rt_on;
extern const std::string_view noise;
extern const std::string_view fullscreen;
}  // namespace wgsl

// The line a terrain or water text starts with: "const FAR_LAND: bool = true;" (or false) and a
// line break. Built twice: false for the map itself, true for what is drawn beyond its edges.
std::string far_land_line(bool far_land);

// How a module's source is put together.
struct ModuleText {
  // common.wgsl, the ray-tracing text and a line break first (modules that shade world positions
  // with the frame's lighting, fog and shadows).
  bool common = false;
  // The FAR_LAND line, right after the common part.
  std::optional<bool> far_land;
  // The shared texts and the module's own text, in order (a full-screen pass starts with
  // fullscreen.wgsl). A line break is put between pieces, so a piece that lacks a final one cannot
  // run into the next.
  std::vector<std::string_view> pieces;
  // The scene pass's sample count, for texts that read the multisampled scene depth: below 2 every
  // "texture_depth_multisampled_2d" becomes "texture_depth_2d".
  std::optional<uint32_t> scene_samples;
};

// The module's source. `ray_traced` chooses rt_on.wgsl or rt_off.wgsl for the common part.
std::string assemble(const ModuleText& module, bool ray_traced = util::RAY_TRACED.load());

// The ray-tracing module: the first line of its own text (the directive that switches on the
// shader translator's ray-query extension, which must stay first), a line break, the livery text,
// then the rest of its own text. The own text is split at its first line break.
std::string assemble_ray_tracing(std::string_view own, std::string_view livery);

// Every "texture_depth_multisampled_2d" replaced by "texture_depth_2d" when `samples` is below 2.
std::string for_scene_samples(std::string text, uint32_t samples);

// The largest shader text read from an override folder.
inline constexpr uint64_t kOverrideLimitBytes = 1024 * 1024;

// A text the player may replace: the file `file_name` in the folder that the environment variable
// `variable` names (ZARN_COCKPITS, ZARN_SPACE_SHADERS), else `built_in`. The variable unset gives
// the built-in text; a file that cannot be read, is larger than kOverrideLimitBytes or is not UTF-8
// is named in a warning "{variable}: {path}: {why}; using the built-in one" and the built-in text is
// used. Any thread.
std::string override_text(std::string_view variable, std::string_view file_name, std::string_view built_in);
// The same with the variable's value given (nullptr when unset).
std::string override_text_in(std::string_view variable, const char* folder, std::string_view file_name,
                             std::string_view built_in);

}  // namespace shaders
}  // namespace zarn_render
