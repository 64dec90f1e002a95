// Wakes of ships and hovercraft: each hull's recent trail (`WakePoint`s and a `WakeTrack`) becomes
// a ribbon of triangles on the sea plane (`build_ribbons`, pure CPU), and the `WakeRenderer` draws
// all ribbons into the water's wake map once a frame (red and green the slope of the waves the
// hulls raised, blue the slick, alpha the foam). The GPU side lives on the thread that owns the
// renderer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zarn_render/handles.hpp"

namespace zarn_render::wakes {

// One point of a hull's trail (24 bytes).
struct WakePoint {
  float x = 0;
  float z = 0;
  float heading = 0;    // radians; forward is (sin, cos) in x, z
  float age = 0;        // seconds since the hull was there
  float speed = 0;      // world units per second then
  float travelled = 0;  // how far the hull had come there
};
static_assert(sizeof(WakePoint) == 24);

// One hull's trail (24 bytes): `count` points from `first`, newest first.
struct WakeTrack {
  uint32_t first = 0;
  int32_t count = 0;
  float bow_ahead = 0;
  float stern_behind = 0;
  float beam = 0;  // half the hull's width
  uint8_t hovercraft = 0;
  uint8_t pad[3]{};
};
static_assert(sizeof(WakeTrack) == 24);

// A vertex of the "wakes" pipeline (48 bytes, three four-float attributes).
struct WakeVertex {
  float x = 0;
  float z = 0;
  float side_x = 0;
  float side_z = 0;
  float l = 0;  // signed distance across the way
  float s = 0;  // distance behind the bow
  float age = 0;
  float speed = 0;
  float travelled = 0;
  float length = 0;
  float beam = 0;
  float hovercraft = 0;
};
static_assert(sizeof(WakeVertex) == 48);

// The ribbons of every track that lies inside `points` with at least one point, replacing the
// contents of `vertices` and `indices` (six indices per quad).
void build_ribbons(std::span<const WakePoint> points, std::span<const WakeTrack> tracks,
                   std::vector<WakeVertex>& vertices, std::vector<uint32_t>& indices);

// The byte size a buffer of `capacity` bytes grows to for `needed` bytes: itself when it fits,
// else the next power of two.
uint64_t grown_capacity(uint64_t capacity, uint64_t needed);

// The wake shader's source.
std::string wake_module_source(bool ray_traced);

class WakeRenderer {
 public:
  WakeRenderer(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout);

  // Rebuilds every ribbon and uploads them.
  void prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const WakePoint> points,
               std::span<const WakeTrack> tracks);
  // Clears the wake map and draws the ribbons into it.
  void draw(const gpu::CommandEncoder& encoder, const gpu::TextureView& wake_map,
            const gpu::BindGroup& frame_group) const;

  uint32_t index_count() const { return index_count_; }
  uint64_t vertex_capacity() const { return vertex_bytes_; }
  uint64_t index_capacity() const { return index_bytes_; }
  const gpu::RenderPipeline& pipeline() const { return pipeline_; }

 private:
  std::vector<WakeVertex> vertices_;
  std::vector<uint32_t> indices_;
  gpu::RenderPipeline pipeline_;
  gpu::Buffer vertex_buffer_;
  gpu::Buffer index_buffer_;
  uint64_t vertex_bytes_ = 0;
  uint64_t index_bytes_ = 0;
  uint32_t index_count_ = 0;
};

}  // namespace zarn_render::wakes

namespace zarn_render::parts {

// The frame's wake trails, as the game hands them over.
struct WakeLists {
  std::vector<wakes::WakePoint> points;
  std::vector<wakes::WakeTrack> tracks;
};

}  // namespace zarn_render::parts
