#include "zarn_render/readback.hpp"

#include "zarn_base/log.hpp"
#include "zarn_render/layer.hpp"

namespace zarn_render {
namespace {

constexpr uint32_t kRowAlignBytes = 256;
constexpr uint32_t kBytesPerPixel = 4;
constexpr uint32_t kPixelsPerAlignedRow = kRowAlignBytes / kBytesPerPixel;
constexpr uint8_t kOpaque = 255;

auto logger() { return zarn_base::log::logger("zarn_render"); }

}  // namespace

uint32_t readback_bytes_per_row(uint32_t width) {
  return (width / kPixelsPerAlignedRow + (width % kPixelsPerAlignedRow != 0 ? 1U : 0U)) * kRowAlignBytes;
}

std::vector<uint8_t> unpad_rows(std::span<const uint8_t> padded, uint32_t width, uint32_t height,
                                uint32_t bytes_per_row, bool bgra) {
  std::vector<uint8_t> rgba;
  rgba.reserve(static_cast<size_t>(width) * kBytesPerPixel * height);
  for (uint32_t row = 0; row < height; ++row) {
    const size_t row_start = static_cast<size_t>(row) * bytes_per_row;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* pixel = padded.data() + row_start + static_cast<size_t>(x) * kBytesPerPixel;
      if (bgra) {
        rgba.insert(rgba.end(), {pixel[2], pixel[1], pixel[0], kOpaque});
      } else {
        rgba.insert(rgba.end(), {pixel[0], pixel[1], pixel[2], kOpaque});
      }
    }
  }
  return rgba;
}

PendingReadback encode_readback(const gpu::Device& device, const gpu::CommandEncoder& encoder,
                                const gpu::Texture& texture) {
  PendingReadback pending;
  pending.width = wgpuTextureGetWidth(texture.get());
  pending.height = wgpuTextureGetHeight(texture.get());
  pending.bytes_per_row = readback_bytes_per_row(pending.width);

  WGPUBufferDescriptor descriptor{};
  descriptor.label = gpu::view_of("screenshot");
  descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
  descriptor.size = static_cast<uint64_t>(pending.bytes_per_row) * pending.height;
  descriptor.mappedAtCreation = 0;
  pending.buffer = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(device.get(), &descriptor));

  WGPUTexelCopyTextureInfo source{};
  source.texture = texture.get();
  source.mipLevel = 0;
  source.origin = {0, 0, 0};
  source.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferInfo destination{};
  destination.buffer = pending.buffer.get();
  destination.layout.offset = 0;
  destination.layout.bytesPerRow = pending.bytes_per_row;
  destination.layout.rowsPerImage = pending.height;
  const WGPUExtent3D extent{pending.width, pending.height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
  return pending;
}

std::optional<Picture> finish_readback(const gpu::Gpu& gpu, PendingReadback pending) {
  struct Mapped {
    bool arrived = false;
    WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Error;
    std::string message;
  } mapped;
  WGPUBufferMapCallbackInfo info{};
  info.mode = WGPUCallbackMode_WaitAnyOnly;
  info.callback = [](WGPUMapAsyncStatus status, WGPUStringView message, void* userdata, void*) {
    auto* into = static_cast<Mapped*>(userdata);
    into->arrived = true;
    into->status = status;
    into->message = gpu::text_of(message);
  };
  info.userdata1 = &mapped;
  const WGPUFuture future =
      wgpuBufferMapAsync(pending.buffer.get(), WGPUMapMode_Read, 0, WGPU_WHOLE_MAP_SIZE, info);
  // Waits for the card without time limit: the mapping completes once the copy has run.
  const WGPUWaitStatus waited = gpu::wait_for(gpu.instance(), future);
  if (waited != WGPUWaitStatus_Success || !mapped.arrived) {
    logger()->error("screenshot readback failed: {}",
                    waited == WGPUWaitStatus_TimedOut ? "the wait timed out" : "the wait failed");
    return std::nullopt;
  }
  if (mapped.status != WGPUMapAsyncStatus_Success) {
    logger()->error("screenshot mapping failed: {}", mapped.message);
    return std::nullopt;
  }
  const size_t size = static_cast<size_t>(pending.bytes_per_row) * pending.height;
  const void* range = wgpuBufferGetConstMappedRange(pending.buffer.get(), 0, size);
  if (range == nullptr) {
    logger()->error("screenshot mapping failed: the mapped range could not be had");
    return std::nullopt;
  }
  Picture picture;
  picture.width = pending.width;
  picture.height = pending.height;
  picture.rgba = unpad_rows(std::span(static_cast<const uint8_t*>(range), size), pending.width, pending.height,
                            pending.bytes_per_row, gpu::is_bgra8(gpu.config().format));
  wgpuBufferUnmap(pending.buffer.get());
  return picture;
}

}  // namespace zarn_render
