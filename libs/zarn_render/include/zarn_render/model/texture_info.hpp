// A model texture's entry in the texture library, and the name tests that decide how a texture or
// a piece is treated: effect points, lights, treads and the finish of a face. Used by the texture
// library while it builds its arrays and by the model build for every face. Names are lower-cased
// (ASCII letters only) before they are tested. Pure functions: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <glm/vec3.hpp>

namespace zarn_render::model {

struct TextureInfo {
  std::uint32_t layer = 0;               // the layer of the first frame; the others follow in order
  std::uint32_t frames = 0;              // number of frames (layers)
  float roughness = 0.0f;
  float metallic = 0.0f;
  std::array<std::uint8_t, 3> colour{};  // the first frame's mean colour, sRGB bytes
  bool emissive = false;                 // the texture is a light
  friend bool operator==(const TextureInfo&, const TextureInfo&) = default;
};

// A piece that only marks where effects start (flares, flashes, muzzles ...): never mended,
// thickened, skinned or painted by a livery.
bool is_effect_piece(std::string_view piece_name);

// A texture that glows: the name holds "flashing", "glow", "beacon" or "lamp".
bool emissive_texture(std::string_view texture_name);

// One of the classic tread textures: the name holds "tredside" or "tread", or "track" but not
// "tracker".
bool is_tread_texture(std::string_view texture_name);

struct Finish {
  float roughness = 0.0f;
  float metallic = 0.0f;
  friend bool operator==(const Finish&, const Finish&) = default;
};

// The physical finish of a texture from its name, its mean colour in linear light and whether it
// is team-coloured (ten frames); the first matching rule of the finish table wins.
Finish material_finish(std::string_view texture_name, glm::vec3 mean_linear, bool team);

}  // namespace zarn_render::model
