#include "zarn_render/model_texture_banks.hpp"

#include <bit>

#include <fmt/format.h>

#include "zarn_base/log.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/memory_guard.hpp"

namespace zarn_render::model {
namespace {

auto logger() { return zarn_base::log::logger("zarn_render"); }

}  // namespace

std::string bank_label(const BankSet& set, std::size_t number) { return fmt::format("{} (bank {})", set.label, number); }

std::expected<std::vector<gpu::Texture>, std::string> bank_textures(const gpu::Instance& instance,
                                                                    const gpu::Device& device, const BankSet& set,
                                                                    std::span<const std::uint32_t> layers) {
  if (set.side == 0 || set.mip_levels == 0 || set.mip_levels > std::bit_width(set.side)) {
    return std::unexpected(
        fmt::format("{}: a side of {} cannot hold {} mip levels", set.label, set.side, set.mip_levels));
  }
  std::vector<gpu::Texture> textures;
  textures.reserve(layers.size());
  for (std::size_t bank = 0; bank < layers.size(); ++bank) {
    const std::string label = bank_label(set, bank + 1);
    if (layers[bank] == 0) {
      return std::unexpected(fmt::format("{}: no layers", label));
    }
    WGPUTextureDescriptor descriptor{};
    descriptor.label = gpu::view_of(label);
    descriptor.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {set.side, set.side, layers[bank]};
    descriptor.format = set.format;
    descriptor.mipLevelCount = set.mip_levels;
    descriptor.sampleCount = 1;
    wgpuDevicePushErrorScope(device.get(), WGPUErrorFilter_Validation);
    wgpuDevicePushErrorScope(device.get(), WGPUErrorFilter_OutOfMemory);
    auto texture = gpu::Texture::adopt(wgpuDeviceCreateTexture(device.get(), &descriptor));
    const auto short_of_memory = gpu::pop_error_scope(instance, device);
    const auto invalid = gpu::pop_error_scope(instance, device);
    if (short_of_memory) {
      gpu::OUT_OF_MEMORY.fetch_add(1);
      logger()->error("graphics memory: {} ({} layers of {}x{}) was not made: {}", label, layers[bank], set.side,
                      set.side, short_of_memory->description);
      return std::unexpected(fmt::format("{}: {}", label, short_of_memory->description));
    }
    if (invalid) {
      return std::unexpected(fmt::format("{}: {}", label, invalid->description));
    }
    textures.push_back(std::move(texture));
  }
  return textures;
}

}  // namespace zarn_render::model
