// The model texture library on the GPU: the three families of layer arrays (classic paint, redrawn
// paint and finish) in one or two banks, the placeholder of an absent second bank, each side's unit
// skin paint and the "unit liveries" uniform. Everything it uploads is made by the CPU half
// (`plan_textures`, `skin::plan`); built once on the thread that prepares the renderer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "zarn_formats/gaf.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/model/face_assembly.hpp"
#include "zarn_render/model/skin_paint.hpp"
#include "zarn_render/model/texture_plan.hpp"

namespace zarn_render::model {

namespace skin {

// One side's skin paint on the GPU: the "unit skin paint" array and its picture table.
struct Library {
  std::optional<zarn_skins::Manifest> manifest;
  gpu::Texture texture;
  gpu::TextureView view;
  std::uint32_t side = 1;
  std::map<std::string, ImageSlot> images;

  static Library create(const gpu::Gpu& gpu, const zarn_skins::Pack* pack);
  std::optional<zarn_skins::livery::Livery> livery() const { return manifest ? manifest->livery : std::nullopt; }
};

}  // namespace skin

struct TextureLibrary {
  std::vector<std::optional<kit::PaintMap>> paint_maps;
  gpu::Texture classic[2], solvane[2], physical[2];
  gpu::Texture placeholder;  // the `_2` views' texture when there is one bank
  gpu::TextureView textures, textures_2, solvane_textures, solvane_textures_2, solvane_physical,
      solvane_physical_2;
  TextureNames by_name;
  skin::Library skins;
  std::optional<skin::Library> enemy_skins;
  gpu::Buffer liveries;  // two LiveryUniforms: own side, then enemy side
  std::uint32_t second_bank = 0;
  std::uint32_t layers = 0;
  bool always_skinned = false;

  // Never fails: textures that do not fit fall back to the blank layer with a warning; GPU errors go
  // to the device's error handling.
  static TextureLibrary build(const gpu::Gpu& gpu, std::span<const zarn_formats::gaf::Gaf> sets,
                              const remaster::Palette& palette, const zarn_skins::Pack* own,
                              const zarn_skins::Pack* enemy, bool always_skinned, const std::set<std::string>* used);
  std::optional<TextureInfo> get(std::string_view name) const { return by_name.get(name); }

  // What the model build reads of the library.
  TextureView view() const {
    const auto side = [](const skin::Library& library) {
      return SkinSide{library.manifest ? &*library.manifest : nullptr, &library.images};
    };
    TextureView out{&by_name, paint_maps, side(skins), std::nullopt, always_skinned};
    if (enemy_skins) {
      out.enemy = side(*enemy_skins);
    }
    return out;
  }
};

}  // namespace zarn_render::model
