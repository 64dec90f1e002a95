#include "zarn_render/light_buffers.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace zarn_render::lights {
namespace {

gpu::Buffer make_storage(gpu::GuardDevice& device, std::string label, uint64_t bytes) {
  const std::vector<std::byte> zeros(bytes);
  return gpu::create_buffer_checked(
      device, {.label = std::move(label), .contents = zeros, .usage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst});
}

}  // namespace

LightBuffers make_light_buffers(gpu::GuardDevice& device) {
  return {make_storage(device, "point lights", kLightBufferBytes), make_storage(device, "point light grid", kGridBufferBytes)};
}

void write_light_grid(const gpu::Queue& queue, const LightBuffers& buffers, const LightGrid& grid) {
  if (grid.lights.empty()) return;
  wgpuQueueWriteBuffer(queue.get(), buffers.lights.get(), 0, grid.lights.data(),
                       grid.lights.size() * sizeof(PointLightGpu));
  wgpuQueueWriteBuffer(queue.get(), buffers.grid.get(), 0, grid.grid.data(), grid.grid.size() * sizeof(uint32_t));
}

LightGrid upload_lights(const gpu::Queue& queue, const LightBuffers& buffers, const camera::Camera& camera,
                        std::span<const PointLight> lights) {
  LightGrid grid = LightGrid::build(lights, lit_rect(camera));
  write_light_grid(queue, buffers, grid);
  return grid;
}

}  // namespace zarn_render::lights
