// Contact occlusion on the GPU: the 1024 x 1024 "contact occlusion" map over a square of the world
// into which every occluder near the view multiplies its soft footprint, the "footprint masks"
// atlas of the models' masks and the "occluders" instance buffer. Built with the renderer's other
// renderers; each frame the renderer uploads new masks, prepares the occluders and draws the map
// before the scene pass. The thread that owns the renderer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zarn_render/handles.hpp"
#include "zarn_render/occlusion.hpp"
#include "zarn_render/target.hpp"

namespace zarn_render::occlusion {

class OcclusionMap {
 public:
  explicit OcclusionMap(const gpu::Device& device);

  // Gives every footprint without a slot yet its slot and writes its mask into the atlas.
  void upload_masks(const gpu::Queue& queue, std::span<const Footprint> footprints);
  // Drops the occluders outside `region` from the list, writes the parameters, grows the instance
  // buffer to the next power of two when needed, uploads the list and gives the count to draw.
  uint32_t prepare(const gpu::Device& device, const gpu::Queue& queue, const Region& region,
                   std::vector<Occluder>& occluders);
  // The "contact occlusion" pass: the map cleared to 1 and one draw of 6 vertices per occluder.
  void draw(const gpu::CommandEncoder& encoder) const;

  const util::Target& map() const { return map_; }
  const std::vector<MaskSlot>& slots() const { return slots_; }

 private:
  util::Target map_;
  util::Target masks_;
  gpu::Buffer params_;
  gpu::Buffer instances_;
  uint64_t instance_capacity_ = 0;
  gpu::Sampler sampler_;
  gpu::BindGroup group_;
  gpu::RenderPipeline pipeline_;
  std::vector<MaskSlot> slots_;
  uint32_t count_ = 0;
};

}  // namespace zarn_render::occlusion
