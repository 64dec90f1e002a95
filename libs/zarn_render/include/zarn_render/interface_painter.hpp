// The interface as the renderer's frames draw it: a painter with the output size in physical
// pixels, its pixels per point, a buffer update into the frame's encoder (which may unwind when the
// card is short of memory, as the GUI toolkit's GPU code does) and a draw into a pass the frame has
// opened. `SolidRectPainter` paints solid rectangles, the painter of tools, tests and pictures until
// the GUI toolkit's renderer takes its place. Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "zarn_render/handles.hpp"
#include "zarn_render/instance_buffer.hpp"

namespace zarn_render {

class InterfacePainter {
 public:
  virtual ~InterfacePainter() = default;
  // The output's width and height in physical pixels.
  virtual std::array<uint32_t, 2> size() const = 0;
  virtual float pixels_per_point() const = 0;
  // The label of the pass the frame opens for it.
  virtual std::string_view label() const { return "interface"; }
  // Brings the painter's GPU buffers up to date for this frame's primitives; may unwind when the
  // card refuses memory.
  virtual void update_buffers(const gpu::Device& device, const gpu::Queue& queue, const gpu::CommandEncoder& encoder) = 0;
  // Draws the primitives into the open pass.
  virtual void draw(const gpu::RenderPass& pass) const = 0;
};

// One solid rectangle in points (x, y from the top left) with its colour (straight RGBA as the
// target stores it).
struct SolidRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  std::array<float, 4> colour{1.0F, 1.0F, 1.0F, 1.0F};
};

// The GPU record of a rectangle: its corners in clip space and its colour.
struct RectRecord {
  std::array<float, 4> corners{};
  std::array<float, 4> colour{};
};
static_assert(sizeof(RectRecord) == 32);

// The records of rectangles on an output of `size` pixels at `pixels_per_point`; rectangles of no
// area are left out.
std::vector<RectRecord> rect_records(const std::vector<SolidRect>& rects, std::array<uint32_t, 2> size,
                                     float pixels_per_point);

class SolidRectPainter final : public InterfacePainter {
 public:
  // The pipeline writes `format` (the texture format of the view the frame gives the interface).
  SolidRectPainter(const gpu::Device& device, WGPUTextureFormat format, std::array<uint32_t, 2> size,
                   float pixels_per_point = 1.0F);

  std::array<uint32_t, 2> size() const override { return size_; }
  float pixels_per_point() const override { return pixels_per_point_; }
  std::string_view label() const override { return label_; }
  void update_buffers(const gpu::Device& device, const gpu::Queue& queue, const gpu::CommandEncoder& encoder) override;
  void draw(const gpu::RenderPass& pass) const override;

  std::vector<SolidRect> rects;
  // The next buffer update unwinds as a refused allocation does (for tests).
  bool refuse_next_update = false;
  std::string_view label_ = "interface";
  const gpu::RenderPipeline& pipeline() const { return pipeline_; }

 private:
  std::array<uint32_t, 2> size_;
  float pixels_per_point_;
  gpu::RenderPipeline pipeline_;
  effects::InstanceBuffer records_;
};

}  // namespace zarn_render
