#include "zarn_render/testing/texture_layers.hpp"

#include <algorithm>
#include <cstring>

#include "zarn_render/layer.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::testing {
namespace {

constexpr std::uint32_t kRowAlign = 256;

gpu::Buffer readable(const gpu::Gpu& gpu, std::uint64_t size) {
  WGPUBufferDescriptor descriptor{};
  descriptor.label = gpu::view_of("test readback");
  descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
  descriptor.size = (size + 3) / 4 * 4;
  return gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &descriptor));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> map_read(const gpu::Gpu& gpu, const gpu::Buffer& buffer,
                                                               std::uint64_t size) {
  struct Mapped {
    bool arrived = false;
    WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Error;
  } mapped;
  WGPUBufferMapCallbackInfo info{};
  info.mode = WGPUCallbackMode_WaitAnyOnly;
  info.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* userdata, void*) {
    auto* into = static_cast<Mapped*>(userdata);
    into->arrived = true;
    into->status = status;
  };
  info.userdata1 = &mapped;
  const WGPUFuture future = wgpuBufferMapAsync(buffer.get(), WGPUMapMode_Read, 0, WGPU_WHOLE_MAP_SIZE, info);
  if (gpu::wait_for(gpu.instance(), future) != WGPUWaitStatus_Success || !mapped.arrived ||
      mapped.status != WGPUMapAsyncStatus_Success) {
    return std::unexpected("the readback could not be mapped");
  }
  const auto* bytes = static_cast<const std::uint8_t*>(wgpuBufferGetConstMappedRange(buffer.get(), 0, size));
  if (bytes == nullptr) {
    return std::unexpected("the readback has no mapped range");
  }
  std::vector<std::uint8_t> out(bytes, bytes + size);
  wgpuBufferUnmap(buffer.get());
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> read_layer(const gpu::Gpu& gpu, const gpu::Texture& texture,
                                                                 std::uint32_t layer, std::uint32_t level,
                                                                 bool blocks) {
  const std::uint32_t side = std::max(1u, wgpuTextureGetWidth(texture.get()) >> level);
  const std::uint32_t rows = blocks ? (side + 3) / 4 : side;
  const std::uint32_t row_bytes = blocks ? rows * 16 : side * 4;
  const std::uint32_t extent_side = blocks ? rows * 4 : side;
  const std::uint32_t padded = (row_bytes + kRowAlign - 1) / kRowAlign * kRowAlign;
  const gpu::Buffer buffer = readable(gpu, std::uint64_t{padded} * rows);
  const auto encoder = make_encoder(gpu, "test layer readback");
  WGPUTexelCopyTextureInfo source{};
  source.texture = texture.get();
  source.mipLevel = level;
  source.origin = {0, 0, layer};
  source.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferInfo destination{};
  destination.buffer = buffer.get();
  destination.layout.bytesPerRow = padded;
  destination.layout.rowsPerImage = rows;
  const WGPUExtent3D extent{extent_side, extent_side, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
  submit(gpu, encoder);
  auto bytes = map_read(gpu, buffer, std::uint64_t{padded} * rows);
  if (!bytes) {
    return bytes;
  }
  std::vector<std::uint8_t> packed(std::size_t{row_bytes} * rows);
  for (std::uint32_t row = 0; row < rows; ++row) {
    std::memcpy(packed.data() + std::size_t{row} * row_bytes, bytes->data() + std::size_t{row} * padded, row_bytes);
  }
  return packed;
}

std::expected<std::vector<std::uint8_t>, std::string> read_buffer(const gpu::Gpu& gpu, const gpu::Buffer& buffer,
                                                                  std::uint64_t size) {
  const gpu::Buffer into = readable(gpu, size);
  const auto encoder = make_encoder(gpu, "test buffer readback");
  wgpuCommandEncoderCopyBufferToBuffer(encoder.get(), buffer.get(), 0, into.get(), 0, (size + 3) / 4 * 4);
  submit(gpu, encoder);
  return map_read(gpu, into, size);
}

}  // namespace zarn_render::testing
