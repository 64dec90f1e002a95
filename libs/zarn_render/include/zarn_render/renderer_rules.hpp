// The renderer's rules that need no card: the multisample count negotiated at construction, what a
// loaded map gives the frame (the cloud field's offset, the share of ground below the sea, the top
// height), the fog of war's checks and uniform, the ground strands' switch and the post-processing
// size. Pure, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace zarn_render::rules {

// The two formats whose multisampling the negotiation asks about.
enum class SampleFormat : uint8_t { Rgba16Float, Depth32Float };

// What the device offers: whether it was made with the adapter-specific texture format features,
// and whether the adapter supports a sample count for a format (asked only with those features).
struct SampleSupport {
  bool adapter_features = false;
  std::function<bool(SampleFormat, uint32_t)> supports;
};

struct SampleChoice {
  uint32_t count = 1;
  // "{r}x antialiasing is not supported here: using {count}x" when the count differs from the request.
  std::optional<std::string> info;
};

// The scene's sample count for the requested one (0 and 1 both mean none).
SampleChoice negotiate_samples(uint32_t requested, const SampleSupport& support);

// The cloud field's offset of a map: FNV-1a over its size and every 97th height byte, as
// (h mod 100003, (h >> 24) mod 100019).
std::array<float, 2> cloud_field_offset(uint32_t width, uint32_t height, std::span<const uint8_t> heights);
// The share of height bytes below sea level - 1 (0 without heights).
float share_below_sea(std::span<const uint8_t> heights, float sea_level);
// The largest drawn height (from 0); without drawn heights the largest height byte; else 0.
float top_height(std::span<const float> drawn, std::span<const uint8_t> heights);

// The fog of war as the renderer is handed it: optional cell bytes (four per cell), its size in cells
// and the world size of one cell.
struct FogCells {
  std::optional<std::span<const uint8_t>> cells;
  uint32_t width = 0;
  uint32_t height = 0;
  float cell_size = 0;
};

// Whether the fog can be shown: bytes present, both sides above 0 and within `largest_side`, and at
// least width x height x 4 bytes (counted in 64 bits).
bool fog_usable(const FogCells& fog, uint32_t largest_side);
// The mean of 0.2 + 0.3 max(r, g) + r (1 - base) over the cells (0.2 unexplored, 0.5 explored, 1 in
// sight). The fog must be usable.
float fog_mean_brightness(const FogCells& fog);
// The frame uniform's fog fields: (1 / max(w s, 1), 1 / max(h s, 1), 1, mean). The fog must be usable.
std::array<float, 4> fog_uniform(const FogCells& fog, float mean_brightness);

// The world's strands are shown: allowed, the world has them, and ZARN_STRANDS (null when unset) is
// not exactly "0".
bool strands_on(bool allowed, bool world_has_strands, const char* env_value);

// The post-processing size: the fixed render size when set, else the window size times the scale,
// each rounded half away from zero and at least 1.
std::array<uint32_t, 2> post_size(uint32_t width, uint32_t height, float scale,
                                  std::optional<std::array<uint32_t, 2>> fixed);

}  // namespace zarn_render::rules
