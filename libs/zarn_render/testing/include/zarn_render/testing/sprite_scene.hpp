// A sprite scene for the picture tool and benchmarks: generated GAF frames (trees, a rock, scorch
// marks, a metal patch, an explosion and smoke) packed into a sprite renderer's atlas and drawn
// under the classic camera over a plain ground: decals, lying sprites, billboards, smoke and
// additive effects in the scene pass's order.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "zarn_render/gpu.hpp"
#include "zarn_render/readback.hpp"
#include "zarn_render/sprite_renderer.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::testing {

struct SpriteSceneInit {
  uint32_t width = 640;
  uint32_t height = 480;
  // Extra trees and effects scattered over the view beyond the arranged few (0 for the picture).
  uint32_t extra_billboards = 0;
  uint32_t extra_effects = 0;
  // World units across the view (the arranged few lie in the middle 256).
  float world_width = 256.0F;
};

class SpriteScene {
 public:
  static std::expected<SpriteScene, std::string> make(const gpu::Gpu& gpu, const SpriteSceneInit& init);
  // The frame's CPU side: instances handed over and the translucent runs sorted.
  void prepare();
  // Records the scene pass into the scene's own targets.
  void encode(const gpu::CommandEncoder& encoder) const;
  // One frame drawn and read back.
  std::expected<Picture, std::string> render();
  uint32_t instance_count() const;

 private:
  SpriteScene() = default;
  const gpu::Gpu* gpu_ = nullptr;
  SpriteSceneInit init_;
  std::unique_ptr<FrameBindings> bindings_;
  std::unique_ptr<sprites::SpriteRenderer> renderer_;
  Frame frame_{};
  Target colour_;
  Target depth_;
  std::vector<sprites::SpriteInstance> decals_, billboards_, additive_, smoke_, lying_;
};

}  // namespace zarn_render::testing
