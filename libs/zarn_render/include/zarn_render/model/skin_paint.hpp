// The CPU half of a side's unit skin: the check of its pictures against the graphics card, every
// picture resampled to one square side in linear light with its mip levels and mean colour, and the
// livery packed as the unit shader's uniform. The GPU half only uploads what this makes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "zarn_skins/livery.hpp"
#include "zarn_skins/skins.hpp"

namespace zarn_render::model::skin {

// What the device allows: the largest 2D texture side and the most layers of an array.
struct Limits {
  std::uint32_t max_side = 0;
  std::uint32_t max_layers = 0;
};

// The most pictures, the allowed picture sides and the most texels (layers included) of a skin.
inline constexpr std::size_t kMaxPictures = 512;
inline constexpr std::uint32_t kMinSide = 64;
inline constexpr std::uint32_t kMaxSide = 1024;
inline constexpr std::uint64_t kMaxTexels = 64ull << 20;

// Why the skin's pictures cannot be made into its array on this device, or none when they can.
std::optional<std::string> refusal(const zarn_skins::Pack& pack, Limits limits);

struct ImageSlot {
  std::uint32_t layer = 0;
  std::array<std::uint8_t, 3> colour{};  // the mean colour, sRGB bytes
  friend bool operator==(const ImageSlot&, const ImageSlot&) = default;
};

// The skin paint array's content: `layers` layers of side x side with `mip_levels` levels; the
// pictures in name order, then one white layer.
struct Paint {
  std::optional<zarn_skins::Manifest> manifest;  // none without a skin or for a refused one
  std::uint32_t side = 1;
  std::uint32_t mip_levels = 1;
  std::uint32_t layers = 1;
  std::map<std::string, ImageSlot> images;
  // levels[layer][level]: sRGB RGBA bytes, max(side >> level, 1) texels a side.
  std::vector<std::vector<std::vector<std::uint8_t>>> levels;
};

// The paint of a skin, or of no skin. A refused skin logs "skin {} exceeds this graphics card's
// texture limits; using Solvane" and gives the paint of no skin.
Paint plan(const zarn_skins::Pack* pack, Limits limits);

// The livery as the unit shader's `Livery` struct: nine vectors of four f32 (144 bytes).
struct LiveryUniform {
  std::array<glm::vec4, 3> colours{};
  glm::vec4 trim{0.0f};
  glm::vec4 average{0.0f};
  glm::vec4 pattern{0.0f};
  glm::vec4 offset{0.0f};
  glm::vec4 finish{0.0f};
  glm::vec4 weather{0.0f};

  // The uniform of a livery; none gives the default livery, which covers nothing.
  static LiveryUniform of(const std::optional<zarn_skins::livery::Livery>& livery);
  std::array<std::byte, 144> bytes() const;
};
static_assert(sizeof(LiveryUniform) == 144);

// The livery a side wears when its skin has none: grey, solid, coverage 0.
zarn_skins::livery::Livery default_livery();

}  // namespace zarn_render::model::skin
