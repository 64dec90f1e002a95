// The model shader's text ("unit"): the shared declarations, the ray-tracing text, then the
// livery declarations and functions and the model shader proper. Every model pipeline is built
// from this one text; its overridable constants are SCENE_SAMPLES (u32, default 1), SECOND_BANK
// (u32, default 0: the first bank's layer count when there is a second bank) and BACKS_PASS (bool,
// default false). The records it reads are laid out as below. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zarn_render/shaders.hpp"

namespace zarn_render::unit_shader {

// The livery text alone (it also opens the ray-tracing module).
std::string_view livery_text();
// The model shader proper, without what comes before it.
std::string_view model_text();
// The whole module text; `ray_traced` picks the ray-tracing text.
std::string module_text(bool ray_traced = util::RAY_TRACED.load());

// Byte sizes of the records the shader reads.
inline constexpr uint64_t kAffineBytes = 48;        // one piece matrix: three rows of 4 x f32
inline constexpr uint64_t kInstanceStride = 36;     // one per-instance vertex record
inline constexpr uint64_t kLiveryBytes = 144;       // one side's livery
inline constexpr uint64_t kLiveriesBytes = 288;     // the two sides' liveries, own side first
inline constexpr uint32_t kModelLayoutEntries = 14; // bindings of the model group (group 1)

}  // namespace zarn_render::unit_shader
