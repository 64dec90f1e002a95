// The metal look's procedural grime: two tiling textures made from hashed value noise (broad stains
// and fine horizontal grime), generated once per toolkit context; the grime overlay (stains, grime and
// a few faint scratches tied to screen position) that any rectangle can receive; and the page
// backdrop, a wall of tinted panels with marks and seams, lit from above. Deterministic: the same
// screen position always gets the same marks. Interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "zarn_gui/color.hpp"
#include "zarn_gui/context.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/shapes.hpp"
#include "zarn_gui/textures.hpp"

namespace zarn_ui::metal {

using zarn_gui::Color32;
using zarn_gui::Rect;
using zarn_gui::Shape;

inline constexpr std::string_view kStainsKey = "zarn_ui::metal::stains";
inline constexpr std::string_view kGrimeKey = "zarn_ui::metal::grime";

// The hash mixer and the unit hash (0..1) the textures and marks are made from.
uint32_t fmix(uint32_t h);
float unit_hash(uint32_t h);

// A picture of side n from n × n values, row by row: white of alpha min(30 v, 24) for v ≥ 0, black of
// alpha min(−100 v, 72) below.
zarn_gui::ImageData light_image(uint32_t n, std::span<const float> values);
// 256 × 256 fine horizontal streaks and grain.
zarn_gui::ImageData grime_image();
// 512 × 512 broad blotchy stains.
zarn_gui::ImageData stain_image();

// The texture stored under `key` in the context's memory, made by `generator` (linear, repeating) the
// first time; none when the context refused it.
std::optional<zarn_gui::TextureId> cached(zarn_gui::Context& ctx, std::string_view key,
                                          const std::function<zarn_gui::ImageData()>& generator);

// Stains, grime and scratches over `rect` at `strength` (clamped to 0..1), as one group.
Shape grime_over(zarn_gui::Context& ctx, Rect rect, float strength);

// The page backdrop over `rect`: the base colour, panels, grime and the screen's lighting, as one group.
Shape backdrop(zarn_gui::Context& ctx, Rect rect, Color32 base);

}  // namespace zarn_ui::metal
