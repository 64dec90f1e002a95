// Scenes of contact occlusion: the occlusion map of a base seen from above, drawn through the real
// occlusion pipeline: walled yards and houses (hollow outlines that fill solid), tanks turned every
// way, a lifted gunship that casts little, and rounded boxes for models without a mask.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "scene.hpp"
#include "zarn_render/occlusion_gpu.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

namespace testing = zarn_render::testing;
namespace occlusion = zarn_render::occlusion;
using Polygons = std::vector<std::vector<occlusion::Point>>;

// Upright walls round a rectangle from y 0 to `top`, and a roof when `roofed`.
Polygons building(float half_x, float half_z, float top, bool roofed) {
  const std::array<std::array<float, 2>, 4> corners = {
      {{-half_x, -half_z}, {half_x, -half_z}, {half_x, half_z}, {-half_x, half_z}}};
  Polygons out;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto a = corners[i];
    const auto b = corners[(i + 1) % 4];
    out.push_back({{a[0], 0, a[1]}, {b[0], 0, b[1]}, {b[0], top, b[1]}, {a[0], top, a[1]}});
  }
  if (roofed) {
    out.push_back({{-half_x, top, -half_z}, {half_x, top, -half_z}, {half_x, top, half_z}, {-half_x, top, half_z}});
  }
  return out;
}

// A tank: a hull box with a turret and a long barrel along +x.
Polygons tank() {
  Polygons out = building(7.0F, 4.5F, 4.0F, true);
  for (auto& p : building(3.0F, 2.5F, 3.0F, true)) {
    for (auto& point : p) point[1] += 4.0F;
    out.push_back(p);
  }
  out.push_back({{3, 5.5F, -0.4F}, {13, 5.5F, -0.4F}, {13, 5.5F, 0.4F}, {3, 5.5F, 0.4F}});
  return out;
}

glm::mat4 placed(float x, float y, float z, float turn) {
  return glm::rotate(glm::translate(glm::mat4(1.0F), glm::vec3(x, y, z)), turn, glm::vec3(0, 1, 0));
}

std::expected<zarn_render::Picture, std::string> render_contact_occlusion(zarn_shot::Size size) {
  const zarn_render::gpu::Gpu& gpu = testing::headless_gpu();
  occlusion::OcclusionMap map(gpu.device());
  const std::vector<occlusion::Footprint> footprints = {
      occlusion::Footprint::of(building(40.0F, 28.0F, 14.0F, false), {}),  // a walled yard
      occlusion::Footprint::of(building(16.0F, 16.0F, 22.0F, true), {}),   // a house
      occlusion::Footprint::of(tank(), {}),
      occlusion::Footprint::of(building(2.0F, 2.0F, 3.0F, true), {}),  // a crate: small, keeps a quarter
  };
  map.upload_masks(gpu.queue(), footprints);
  struct Placement {
    std::size_t footprint;
    glm::mat4 transform;
    bool masked;
  };
  std::vector<Placement> placements = {
      {0, placed(140, 0, 150, 0.3F), true},   {1, placed(330, 0, 120, -0.5F), true},
      {1, placed(380, 0, 190, 0.2F), true},   {0, placed(150, 0, 380, -0.1F), false},
      {1, placed(350, 0, 350, 0.0F), false},  {2, placed(260, 0, 260, 0.0F), true},
      {2, placed(275, 0, 262, 0.4F), true},   {2, placed(250, 0, 290, 2.2F), true},
      {2, placed(300, 12, 420, 1.0F), true},  // lifted off the ground: casts less
      {3, placed(440, 0, 440, 0.0F), true},   {3, placed(450, 0, 446, 0.0F), true},
  };
  for (int i = 0; i < 10; ++i) {
    placements.push_back({2, placed(60.0F + 18.0F * float(i), 0, 470.0F + 6.0F * std::sin(float(i)), 0.25F * float(i)),
                          true});
  }
  std::vector<occlusion::Occluder> occluders;
  for (const Placement& p : placements) {
    const occlusion::MaskSlot slot = p.masked ? map.slots()[p.footprint] : occlusion::MaskSlot{};
    if (auto o = footprints[p.footprint].occluder(p.transform, nullptr, slot, 0.9F)) occluders.push_back(*o);
  }
  map.prepare(gpu.device(), gpu.queue(), {0.0F, 0.0F, 512.0F}, occluders);
  const auto encoder = testing::make_encoder(gpu, "contact occlusion");
  map.draw(encoder);
  testing::submit(gpu, encoder);
  const auto texels = testing::read_texels(gpu, map.map().texture(), 1);
  if (!texels) return std::unexpected(texels.error());

  // The square region letterboxed into the picture, on a dark border.
  const uint32_t side = std::min(size.width, size.height);
  const uint32_t left = (size.width - side) / 2;
  const uint32_t top = (size.height - side) / 2;
  zarn_render::Picture out{std::vector<uint8_t>(std::size_t{size.width} * size.height * 4, 30), size.width,
                           size.height};
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      const uint32_t tx = x * occlusion::kMapSide / side;
      const uint32_t ty = y * occlusion::kMapSide / side;
      const uint8_t v = (*texels)[std::size_t{ty} * occlusion::kMapSide + tx];
      uint8_t* pixel = &out.rgba[(std::size_t{top + y} * size.width + left + x) * 4];
      pixel[0] = static_cast<uint8_t>(v * 0.93F);
      pixel[1] = static_cast<uint8_t>(v * 0.9F);
      pixel[2] = static_cast<uint8_t>(v * 0.8F);
    }
  }
  for (std::size_t a = 3; a < out.rgba.size(); a += 4) out.rgba[a] = 255;
  return out;
}

const zarn_shot::Register kContactOcclusion{"contact-occlusion",
                                            "the contact occlusion map of a base from above: yards, houses, tanks "
                                            "and crates, masked and as rounded boxes",
                                            &render_contact_occlusion};

}  // namespace
