#include "zarn_gui/testing/fixtures.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace zarn_gui::testing {

bool CountingTextureDevice::create(uint64_t slot, ImageSize, const TextureOptions&,
                                   std::span<const uint8_t> premultiplied_rgba) {
  ++created;
  live.insert(slot);
  last_pixels.assign(premultiplied_rgba.begin(), premultiplied_rgba.end());
  return true;
}

void CountingTextureDevice::release(uint64_t slot) {
  ++released;
  live.erase(slot);
}

Color32 composite_at(const DrawList& list, Vec2 p, Color32 background) {
  double out[4] = {background.r / 255.0, background.g / 255.0, background.b / 255.0, background.a / 255.0};
  for (const DrawCommand& command : list.commands) {
    if (!command.clip.contains(p)) continue;
    for (uint32_t i = 0; i + 2 < command.index_count; i += 3) {
      const DrawVertex* v[3];
      for (uint32_t k = 0; k < 3; ++k) {
        v[k] = &list.vertices[command.vertex_offset + list.indices[command.index_offset + i + k]];
      }
      const double ax = v[0]->pos[0], ay = v[0]->pos[1];
      const double bx = v[1]->pos[0], by = v[1]->pos[1];
      const double cx = v[2]->pos[0], cy = v[2]->pos[1];
      const double det = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
      if (det == 0.0) continue;
      const double w0 = ((by - cy) * (p.x - cx) + (cx - bx) * (p.y - cy)) / det;
      const double w1 = ((cy - ay) * (p.x - cx) + (ax - cx) * (p.y - cy)) / det;
      const double w2 = 1.0 - w0 - w1;
      // Half-open: a point on an edge shared by two triangles counts once.
      if (w0 < 0.0 || w1 < 0.0 || w2 <= 0.0) continue;
      const Color32 c[3] = {Color32::unpacked(v[0]->color), Color32::unpacked(v[1]->color),
                            Color32::unpacked(v[2]->color)};
      const auto mix = [&](uint8_t Color32::*channel) {
        return (w0 * (c[0].*channel) + w1 * (c[1].*channel) + w2 * (c[2].*channel)) / 255.0;
      };
      const double src[4] = {mix(&Color32::r), mix(&Color32::g), mix(&Color32::b), mix(&Color32::a)};
      for (size_t k = 0; k < 4; ++k) out[k] = src[k] + out[k] * (1.0 - src[3]);
    }
  }
  const auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
  return {byte(out[0]), byte(out[1]), byte(out[2]), byte(out[3])};
}

std::string test_font_path(const std::string& name) { return std::string(ZARN_GUI_TEST_FONTS) + "/" + name; }

std::shared_ptr<const std::vector<uint8_t>> read_test_font(const std::string& name) {
  std::ifstream file(test_font_path(name), std::ios::binary);
  return std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(file),
                                                      std::istreambuf_iterator<char>());
}

}  // namespace zarn_gui::testing
