#include "zarn_render/interface_painter.hpp"

#include <new>

#include "effects_gpu.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render {
namespace {

constexpr uint64_t kFirstRoom = 16;
constexpr uint32_t kRectVertices = 4;

WGPUBlendState replacing() {
  WGPUBlendState blend{};
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
  blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
  return blend;
}

}  // namespace

std::vector<RectRecord> rect_records(const std::vector<SolidRect>& rects, std::array<uint32_t, 2> size,
                                     float pixels_per_point) {
  std::vector<RectRecord> records;
  const float w = static_cast<float>(std::max<uint32_t>(size[0], 1));
  const float h = static_cast<float>(std::max<uint32_t>(size[1], 1));
  const auto clip_x = [&](float points) { return points * pixels_per_point / w * 2.0F - 1.0F; };
  const auto clip_y = [&](float points) { return 1.0F - points * pixels_per_point / h * 2.0F; };
  for (const SolidRect& r : rects) {
    if (!(r.width > 0.0F) || !(r.height > 0.0F)) continue;
    records.push_back({{clip_x(r.x), clip_y(r.y), clip_x(r.x + r.width), clip_y(r.y + r.height)}, r.colour});
  }
  return records;
}

SolidRectPainter::SolidRectPainter(const gpu::Device& device, WGPUTextureFormat format, std::array<uint32_t, 2> size,
                                   float pixels_per_point)
    : size_(size), pixels_per_point_(pixels_per_point), records_(device, "interface rectangles", sizeof(RectRecord), kFirstRoom) {
  const auto module =
      effects_gpu::plain_module(device, "interface rectangles", shaders::builtin("solid_rects.wgsl").value_or(""));
  const auto layout = effects_gpu::pipeline_layout(device, "interface rectangles", {});
  const std::vector<WGPUVertexAttribute> attributes = effects_gpu::float4_attributes(2);
  pipeline_ = effects_gpu::make_pipeline(device, {.label = "interface rectangles",
                                                  .module = module.get(),
                                                  .layout = layout.get(),
                                                  .vertex_entry = "vs_rect",
                                                  .fragment_entry = "fs_rect",
                                                  .attributes = attributes,
                                                  .record_bytes = sizeof(RectRecord),
                                                  .format = format,
                                                  .samples = 1,
                                                  .topology = WGPUPrimitiveTopology_TriangleStrip,
                                                  .depth_compare = std::nullopt,
                                                  .blend = replacing()});
}

void SolidRectPainter::update_buffers(const gpu::Device& device, const gpu::Queue& queue, const gpu::CommandEncoder&) {
  if (refuse_next_update) {
    refuse_next_update = false;
    throw std::bad_alloc();
  }
  const std::vector<RectRecord> records = rect_records(rects, size_, pixels_per_point_);
  records_.write(device, queue, records.data(), static_cast<uint32_t>(records.size()));
}

void SolidRectPainter::draw(const gpu::RenderPass& pass) const {
  effects_gpu::draw_instances(pass, pipeline_, records_, kRectVertices);
}

}  // namespace zarn_render
