// The model library's vertex record: 52 little-endian bytes that are also the GPU vertex format of
// every classic model. Built by face assembly, the kit parts, smoothing and the connectors; each
// field is packed by its own function here so every producer rounds and clamps alike. Pure
// functions: any thread.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace zarn_render::model {

struct ModelVertex {
  glm::vec3 position{0.0f};                  // in the piece's own space, model units
  std::array<std::int8_t, 4> normal{};       // x, y, z signed normalised; w the roughness
  std::array<std::uint16_t, 2> uv{};         // u, v unsigned normalised
  std::uint32_t layer = 0;                   // the layer word (below)
  std::array<std::uint8_t, 4> color{};       // r, g, b in sRGB; a the metallic
  std::uint32_t piece = 0;                   // the piece word (below)
  std::array<std::uint16_t, 4> edge_dist{};  // half floats: distance from each worn edge
  std::array<std::int8_t, 4> edge_weight{};  // signed normalised weight of each worn edge
  glm::vec2 tread{0.0f};                     // tread rate and side offset; 0 off the tracks
};

static_assert(std::endian::native == std::endian::little, "vertex bytes are uploaded as they lie in memory");
static_assert(sizeof(ModelVertex) == 52);
static_assert(offsetof(ModelVertex, position) == 0);
static_assert(offsetof(ModelVertex, normal) == 12);
static_assert(offsetof(ModelVertex, uv) == 16);
static_assert(offsetof(ModelVertex, layer) == 20);
static_assert(offsetof(ModelVertex, color) == 24);
static_assert(offsetof(ModelVertex, piece) == 28);
static_assert(offsetof(ModelVertex, edge_dist) == 32);
static_assert(offsetof(ModelVertex, edge_weight) == 40);
static_assert(offsetof(ModelVertex, tread) == 44);

// The layer word: bits 0-15 the texture layer, 16-23 the texture's frame count, 24-31 flags.
inline constexpr std::uint32_t kNoLayer = 0xFFFF;
inline constexpr std::uint32_t kLayerMask = 0xFFFF;
inline constexpr unsigned kFramesShift = 16;
inline constexpr std::uint32_t kLightBit = 1u << 24;
inline constexpr std::uint32_t kHubBit = 1u << 25;            // a road wheel's hub
inline constexpr std::uint32_t kTeamPaintBit = 1u << 26;
inline constexpr std::uint32_t kPaletteColourBit = 1u << 27;  // a classic face painted in a palette colour
inline constexpr std::uint32_t kOwnFinishBit = 1u << 28;      // roughness and metallic carried in the vertex
inline constexpr std::uint32_t kSkinBit = 1u << 29;           // painted from a skin's texture
inline constexpr std::uint32_t kLiveryBit = 1u << 30;
inline constexpr std::uint32_t kEnemyBankBit = 1u << 31;      // the second side's skin bank

// The piece word: bits 0-15 the piece, 16-31 the piece at a connector's other end plus one.
inline constexpr unsigned kOtherEndShift = 16;

// Where a face has fewer than four worn edges, the missing distances hold 4224.0.
inline constexpr float kNoEdgeDistance = 4224.0f;
inline constexpr std::size_t kWornEdges = 4;

// x, y, z each times 127, cut toward zero and clamped to -128..127 (NaN gives 0); w the roughness
// times 127 rounded half away from zero, clamped the same way.
std::array<std::int8_t, 4> pack_normal(glm::vec3 normal, float roughness);

// u and v each clamped to 0..1, times 65535, cut toward zero.
std::array<std::uint16_t, 2> pack_uv(glm::vec2 uv);

// The layer word of a texture layer with min(frames, 255) frames and the given flag bits.
std::uint32_t layer_word(std::uint16_t layer, std::uint32_t frames, std::uint32_t flags);
constexpr std::uint16_t layer_of(std::uint32_t word) { return static_cast<std::uint16_t>(word & kLayerMask); }
constexpr std::uint32_t frames_of(std::uint32_t word) { return (word >> kFramesShift) & 0xFFu; }

// r, g, b as given; a the metallic times 255 rounded half away from zero, within 0..255.
std::array<std::uint8_t, 4> pack_color(std::array<std::uint8_t, 3> rgb, float metallic);

// The piece word of a vertex of `piece`; a connector vertex also names the piece at its other end
// (below 0xFFFF: a model has at most 1024 pieces).
std::uint32_t piece_word(std::uint16_t piece, std::optional<std::uint16_t> other_end = std::nullopt);
constexpr std::uint16_t piece_of(std::uint32_t word) { return static_cast<std::uint16_t>(word & 0xFFFFu); }

// The distances from up to four worn edges as truncated half floats; missing places hold 4224.0.
// Distances past the fourth are not kept.
std::array<std::uint16_t, 4> pack_edge_dist(std::span<const float> distances);

// The weights of up to four worn edges, each clamped to -1..1, times 127, cut toward zero; missing
// places hold 0.
std::array<std::int8_t, 4> pack_edge_weight(std::span<const float> weights);

}  // namespace zarn_render::model
