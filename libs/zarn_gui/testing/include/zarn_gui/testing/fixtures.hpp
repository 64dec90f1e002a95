// Test helpers of the interface layer: a texture device that counts what it is asked, the coverage
// of a point under tessellated triangles, and the paths of the fonts written with fontTools.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zarn_gui/tessellator.hpp"
#include "zarn_gui/textures.hpp"

namespace zarn_gui::testing {

class CountingTextureDevice final : public TextureDevice {
 public:
  uint32_t max_side() const override { return max_side_value; }
  bool create(uint64_t slot, ImageSize size, const TextureOptions& options,
              std::span<const uint8_t> premultiplied_rgba) override;
  void release(uint64_t slot) override;

  uint32_t max_side_value = 4096;
  uint32_t created = 0;
  uint32_t released = 0;
  std::set<uint64_t> live;
  std::vector<uint8_t> last_pixels;
};

// The premultiplied colour at a point (in the list's coordinates): every triangle that holds the point
// blended over `background` in drawing order (One, OneMinusSrcAlpha), vertex colours interpolated,
// textures ignored. A software model of the renderer for tests without a device.
Color32 composite_at(const DrawList& list, Vec2 point, Color32 background = Color32::transparent());

// The fonts written by write_test_fonts.py: "variable.ttf" (letters A, B and H, a "wght" axis from 100
// to 900, a kerning pair A–B of −100 units) and "fallback.ttf" (the letter Z only). 1000 units per em.
std::string test_font_path(const std::string& name);
std::shared_ptr<const std::vector<uint8_t>> read_test_font(const std::string& name);

}  // namespace zarn_gui::testing
