#include "zarn_render/model_textures.hpp"

#include "zarn_base/log.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/model/switches.hpp"
#include "zarn_render/model_texture_banks.hpp"

namespace zarn_render::model {
namespace {

auto logger() { return zarn_base::log::logger("zarn_render"); }

WGPULimits limits_of(const gpu::Device& device) {
  WGPULimits limits{};
  wgpuDeviceGetLimits(device.get(), &limits);
  return limits;
}

gpu::Texture array_texture(const gpu::Device& device, std::string_view label, std::uint32_t side,
                           std::uint32_t layers, std::uint32_t levels, WGPUTextureFormat format) {
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {side, side, layers};
  descriptor.format = format;
  descriptor.mipLevelCount = levels;
  descriptor.sampleCount = 1;
  return gpu::Texture::adopt(wgpuDeviceCreateTexture(device.get(), &descriptor));
}

// Writes one mip level of one layer of 4-byte texels.
void write_level(const gpu::Queue& queue, const gpu::Texture& texture, std::uint32_t layer, std::uint32_t level,
                 std::uint32_t side, std::span<const std::uint8_t> bytes) {
  if (!texture) {
    return;
  }
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = texture.get();
  destination.mipLevel = level;
  destination.origin = {0, 0, layer};
  destination.aspect = WGPUTextureAspect_All;
  const WGPUTexelCopyBufferLayout layout{0, 4 * side, side};
  const WGPUExtent3D extent{side, side, 1};
  wgpuQueueWriteTexture(queue.get(), &destination, bytes.data(), bytes.size(), &layout, &extent);
}

// An array view of every layer and level: a texture of one layer would otherwise get a 2D view,
// which the model group's array bindings refuse.
gpu::TextureView view_of(const gpu::Texture& texture) {
  if (!texture) {
    return {};
  }
  WGPUTextureViewDescriptor descriptor{};
  descriptor.format = wgpuTextureGetFormat(texture.get());
  descriptor.dimension = WGPUTextureViewDimension_2DArray;
  descriptor.mipLevelCount = wgpuTextureGetMipLevelCount(texture.get());
  descriptor.arrayLayerCount = wgpuTextureGetDepthOrArrayLayers(texture.get());
  descriptor.aspect = WGPUTextureAspect_All;
  return gpu::TextureView::adopt(wgpuTextureCreateView(texture.get(), &descriptor));
}

}  // namespace

skin::Library skin::Library::create(const gpu::Gpu& gpu, const zarn_skins::Pack* pack) {
  const WGPULimits limits = limits_of(gpu.device());
  Paint paint = plan(pack, {limits.maxTextureDimension2D, limits.maxTextureArrayLayers});
  Library library;
  library.manifest = std::move(paint.manifest);
  library.side = paint.side;
  library.images = std::move(paint.images);
  library.texture = array_texture(gpu.device(), "unit skin paint", paint.side, paint.layers, paint.mip_levels,
                                  WGPUTextureFormat_RGBA8UnormSrgb);
  for (std::uint32_t layer = 0; layer < paint.levels.size(); ++layer) {
    for (std::uint32_t level = 0; level < paint.levels[layer].size(); ++level) {
      write_level(gpu.queue(), library.texture, layer, level, std::max(1u, paint.side >> level),
                  paint.levels[layer][level]);
    }
  }
  library.view = view_of(library.texture);
  return library;
}

TextureLibrary TextureLibrary::build(const gpu::Gpu& gpu, std::span<const zarn_formats::gaf::Gaf> sets,
                                     const remaster::Palette& palette, const zarn_skins::Pack* own,
                                     const zarn_skins::Pack* enemy, bool always_skinned,
                                     const std::set<std::string>* used) {
  const WGPULimits limits = limits_of(gpu.device());
  TexturePlan plan = plan_textures(sets, palette, used, banking(limits.maxTextureArrayLayers, switches::texture_bank()));
  TextureLibrary library;
  library.always_skinned = always_skinned;
  library.layers = plan.layers;
  library.second_bank = plan.second_bank;
  const std::vector<std::uint32_t> banks = plan.bank_layers();
  const auto make = [&](const BankSet& set, gpu::Texture (&out)[2]) {
    auto made = bank_textures(gpu.instance(), gpu.device(), set, banks);
    if (!made) {
      logger()->error("model textures: {}", made.error());
      return;
    }
    for (std::size_t b = 0; b < made->size(); ++b) {
      out[b] = std::move((*made)[b]);
    }
  };
  make(kClassicPaint, library.classic);
  make(kSolvanePaint, library.solvane);
  make(kSolvaneFinish, library.physical);
  for (std::uint32_t i = 0; i < plan.layers; ++i) {
    const bool second = plan.second_bank != 0 && i >= plan.second_bank;
    const std::size_t bank = second ? 1 : 0;
    const std::uint32_t layer = second ? i - plan.second_bank : i;
    const auto classic = classic_levels(plan.grids[i]);
    for (std::uint32_t level = 0; level < kClassicLevels; ++level) {
      write_level(gpu.queue(), library.classic[bank], layer, level, std::max(1u, kGridSide >> level), classic[level]);
    }
    if (i < plan.remastered.size()) {
      for (std::uint32_t level = 0; level < remaster::kLevels; ++level) {
        const auto side = static_cast<std::uint32_t>(std::max<std::size_t>(1, remaster::kSide >> level));
        write_level(gpu.queue(), library.solvane[bank], layer, level, side, plan.remastered[i].paint[level]);
        write_level(gpu.queue(), library.physical[bank], layer, level, side, plan.remastered[i].finish[level]);
      }
    }
  }
  library.textures = view_of(library.classic[0]);
  library.solvane_textures = view_of(library.solvane[0]);
  library.solvane_physical = view_of(library.physical[0]);
  if (plan.second_bank != 0) {
    library.textures_2 = view_of(library.classic[1]);
    library.solvane_textures_2 = view_of(library.solvane[1]);
    library.solvane_physical_2 = view_of(library.physical[1]);
  } else {
    library.placeholder = array_texture(gpu.device(), "model paint (no second bank)", 1, 1, 1, WGPUTextureFormat_RGBA8Unorm);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    write_level(gpu.queue(), library.placeholder, 0, 0, 1, white);
    library.textures_2 = view_of(library.placeholder);
    library.solvane_textures_2 = view_of(library.placeholder);
    library.solvane_physical_2 = view_of(library.placeholder);
  }
  library.paint_maps = std::move(plan.paint_maps);
  library.by_name = std::move(plan.by_name);

  library.skins = skin::Library::create(gpu, own);
  const bool differs = (own == nullptr) != (enemy == nullptr) ||
                       (own != nullptr && enemy != nullptr && own->manifest.id != enemy->manifest.id);
  if (differs) {
    library.enemy_skins = skin::Library::create(gpu, enemy);
  }
  WGPUBufferDescriptor descriptor{};
  descriptor.label = gpu::view_of("unit liveries");
  descriptor.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
  descriptor.size = 288;
  library.liveries = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &descriptor));
  if (library.liveries) {
    const auto mine = skin::LiveryUniform::of(library.skins.livery()).bytes();
    const auto theirs =
        skin::LiveryUniform::of((library.enemy_skins ? *library.enemy_skins : library.skins).livery()).bytes();
    wgpuQueueWriteBuffer(gpu.queue().get(), library.liveries.get(), 0, mine.data(), mine.size());
    wgpuQueueWriteBuffer(gpu.queue().get(), library.liveries.get(), 144, theirs.data(), theirs.size());
  }
  return library;
}

}  // namespace zarn_render::model
