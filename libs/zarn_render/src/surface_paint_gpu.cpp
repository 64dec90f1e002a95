#include "zarn_render/surface_paint_gpu.hpp"

#include <algorithm>
#include <bit>
#include <vector>

#include "zarn_render/layer.hpp"

namespace zarn_render::model::surfaced {
namespace {

constexpr std::uint32_t kBlock = 4;       // BC3 texels a block side
constexpr std::uint32_t kBlockBytes = 16;

std::uint32_t levels_of(std::uint32_t size) { return static_cast<std::uint32_t>(std::bit_width(size)); }

}  // namespace

GpuPaintDevice::GpuPaintDevice(const gpu::Gpu& gpu, std::optional<bool> compressed)
    : guard_(gpu.instance(), gpu.device(), gpu.queue()) {
  const bool bc = has_bc(gpu.device());
  compressed_ = compressed.value_or(bc) && bc;
  WGPULimits limits{};
  if (gpu.device() && wgpuDeviceGetLimits(gpu.device().get(), &limits) == WGPUStatus_Success) {
    max_layers_ = std::max(1u, limits.maxTextureArrayLayers);
  }
  release_arrays();
}

bool GpuPaintDevice::has_bc(const gpu::Device& device) {
  return device && wgpuDeviceHasFeature(device.get(), WGPUFeatureName_TextureCompressionBC) != 0;
}

GpuPaintDevice::Array GpuPaintDevice::array(std::uint32_t layers, std::uint32_t side, std::uint32_t levels) const {
  const WGPUTextureFormat format = compressed_ ? WGPUTextureFormat_BC3RGBAUnorm : WGPUTextureFormat_RGBA8Unorm;
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of("surface paint");
  descriptor.usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {side, side, layers};
  descriptor.format = format;
  descriptor.mipLevelCount = levels;
  descriptor.sampleCount = 1;
  Array made;
  made.texture = gpu::Texture::adopt(wgpuDeviceCreateTexture(guard_.device().get(), &descriptor));
  if (made.texture) {
    WGPUTextureViewDescriptor view{};
    view.label = gpu::view_of("surface paint");
    view.format = format;
    view.dimension = WGPUTextureViewDimension_2DArray;
    view.baseMipLevel = 0;
    view.mipLevelCount = levels;
    view.baseArrayLayer = 0;
    view.arrayLayerCount = layers;
    view.aspect = WGPUTextureAspect_All;
    made.view = gpu::TextureView::adopt(wgpuTextureCreateView(made.texture.get(), &view));
  }
  return made;
}

std::expected<void, std::string> GpuPaintDevice::grow(std::uint32_t size, std::uint32_t capacity, std::uint32_t keep) {
  guard_.push_error_scope(WGPUErrorFilter_OutOfMemory);
  guard_.push_error_scope(WGPUErrorFilter_Validation);
  guard_.push_error_scope(WGPUErrorFilter_Internal);
  Array grown = array(capacity, size, levels_of(size));
  std::optional<gpu::DeviceError> error;
  for (int scope = 0; scope < 3; ++scope) {
    if (auto caught = guard_.pop_error_scope()) {
      if (caught->kind == gpu::ErrorKind::OutOfMemory) {
        gpu::OUT_OF_MEMORY.fetch_add(1);
      }
      error = std::move(caught);
    }
  }
  if (error) {
    return std::unexpected(error->description);
  }
  if (!grown.texture) {
    return std::unexpected(std::string("the texture was not made"));
  }
  Array& old = array_of(size);
  keep = std::min(keep, wgpuTextureGetDepthOrArrayLayers(old.texture.get()));
  if (keep > 0 && wgpuTextureGetMipLevelCount(old.texture.get()) == levels_of(size)) {
    const gpu::CommandEncoder encoder = guard_.create_encoder("surface paint grown");
    const std::uint32_t least = compressed_ ? kBlock : 1;
    for (std::uint32_t level = 0; level < levels_of(size); ++level) {
      WGPUTexelCopyTextureInfo from{};
      from.texture = old.texture.get();
      from.mipLevel = level;
      from.aspect = WGPUTextureAspect_All;
      WGPUTexelCopyTextureInfo to = from;
      to.texture = grown.texture.get();
      const std::uint32_t side = std::max(least, size >> level);
      const WGPUExtent3D extent{side, side, keep};
      wgpuCommandEncoderCopyTextureToTexture(encoder.get(), &from, &to, &extent);
    }
    guard_.submit(encoder);
  }
  old = std::move(grown);
  return {};
}

void GpuPaintDevice::put(std::uint32_t size, std::uint32_t layer, std::uint32_t level, zarn_base::ByteView bytes) {
  const Array& into = array_of(size);
  if (!into.texture) {
    return;
  }
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = into.texture.get();
  destination.mipLevel = level;
  destination.origin = {0, 0, layer};
  destination.aspect = WGPUTextureAspect_All;
  const std::uint32_t side = std::max(1u, size >> level);
  WGPUTexelCopyBufferLayout layout{};
  WGPUExtent3D extent{};
  if (compressed_) {
    const std::uint32_t blocks = (side + kBlock - 1) / kBlock;
    layout = {0, blocks * kBlockBytes, blocks};
    extent = {blocks * kBlock, blocks * kBlock, 1};
  } else {
    layout = {0, 4 * side, side};
    extent = {side, side, 1};
  }
  wgpuQueueWriteTexture(guard_.queue().get(), &destination, bytes.data(), bytes.size(), &layout, &extent);
}

void GpuPaintDevice::release_arrays() {
  small_ = array(1, kBlock, 1);
  fine_ = array(1, kBlock, 1);
}

void GpuPaintDevice::make_table(std::uint32_t words) {
  const std::vector<std::uint32_t> blank(words, kNotLoaded);
  // Copy source as well, so that the table can be read back.
  slots_ = gpu::create_buffer_checked(
      guard_, {std::string("surface slots"), std::as_bytes(std::span(blank)),
               WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc});
}

void GpuPaintDevice::write_table(std::uint32_t first_word, std::span<const std::uint32_t> words) {
  if (!slots_ || words.empty()) {
    return;
  }
  wgpuQueueWriteBuffer(guard_.queue().get(), slots_.get(), std::uint64_t{first_word} * 4, words.data(),
                       words.size_bytes());
}

}  // namespace zarn_render::model::surfaced
