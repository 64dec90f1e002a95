#include "zarn_render/testing/heightmap.hpp"

#include <cmath>

#include "zarn_base/numeric.hpp"

namespace zarn_render::testing {
namespace {

float from_half(uint16_t bits) {
  const int exponent = (bits >> 10) & 0x1F;
  const int mantissa = bits & 0x3FF;
  const float sign = (bits & 0x8000) != 0 ? -1.0F : 1.0F;
  if (exponent == 0) return sign * std::ldexp(float(mantissa), -24);
  return sign * std::ldexp(float(mantissa + 1024), exponent - 25);
}

}  // namespace

HeightmapTexture make_heightmap(const gpu::Gpu& gpu, uint32_t width, uint32_t height, std::span<const float> heights) {
  HeightmapTexture out{util::Target(gpu.device(), "heightmap", width, height, WGPUTextureFormat_RG16Float, 1,
                                    WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst),
                       {}};
  const std::size_t count = std::min(std::size_t{width} * height, heights.size());
  std::vector<uint16_t> halves(std::size_t{width} * height * 2, 0);
  out.stored.assign(std::size_t{width} * height, 0.0F);
  for (std::size_t i = 0; i < count; ++i) {
    halves[i * 2] = zarn_base::half_truncated(heights[i] / 255.0F);
    out.stored[i] = from_half(halves[i * 2]) * 255.0F;
  }
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = out.texture.texture().get();
  destination.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout layout{};
  layout.bytesPerRow = width * 4;
  layout.rowsPerImage = height;
  const WGPUExtent3D extent{width, height, 1};
  wgpuQueueWriteTexture(gpu.queue().get(), &destination, halves.data(), halves.size() * 2, &layout, &extent);
  return out;
}

}  // namespace zarn_render::testing
