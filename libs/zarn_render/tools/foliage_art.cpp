// Makes the foliage library's placeholder art at build time: "features.glb" with the 96 models in
// three levels of detail each (simple lathed trunks, crowns of leaf cards, boxes and prisms on the
// layers' materials, with the extras and own looks each family carries) and the 19 layer pictures
// (512 x 512 RGBA PNGs from fixed seeds). Both are marked as placeholders: the file's asset extras
// say so and the pictures are plain procedural patterns. Writes the files into a folder and a C++
// source that builds them into the renderer.
//
//   zarn-foliage-art <out.cpp> <folder>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "built_in_data.hpp"
#include "zarn_render/testing/glb_writer.hpp"

namespace {

using nlohmann::json;
constexpr float kTau = 6.2831853F;
constexpr int kSide = 512;

const std::array<std::string_view, 19> kLayers = {
    "broadleaf", "needles", "jungle", "tropical", "smallleaf", "twigs", "clump", "bark", "bark_smooth", "rock",
    "gasbag", "crystal", "tendril", "hull", "metal", "barrier", "trim", "snow", "festive"};
enum Layer : uint32_t {
  Broadleaf, Needles, Jungle, Tropical, Smallleaf, Twigs, Clump, Bark, BarkSmooth, Rock,
  Gasbag, Crystal, Tendril, Hull, Metal, BarrierPaint, Trim, Snow, Festive
};

uint32_t hash(uint32_t x) {
  x ^= x >> 16U;
  x *= 0x7feb352dU;
  x ^= x >> 15U;
  x *= 0x846ca68bU;
  x ^= x >> 16U;
  return x;
}
float unit(uint32_t seed) { return static_cast<float>(hash(seed)) / 4294967295.0F; }

// ---- Meshes ----

struct Primitive {
  uint32_t layer = 0;
  std::vector<float> positions, normals, uvs, colours;
  std::vector<uint32_t> indices;
  uint32_t vertex(std::array<float, 3> p, std::array<float, 3> n, std::array<float, 2> uv, std::array<float, 4> c) {
    positions.insert(positions.end(), p.begin(), p.end());
    normals.insert(normals.end(), n.begin(), n.end());
    uvs.insert(uvs.end(), uv.begin(), uv.end());
    colours.insert(colours.end(), c.begin(), c.end());
    return static_cast<uint32_t>(positions.size() / 3 - 1);
  }
};

struct Look {
  float top = 1.0F;      // the model's height, for the vertex colours
  bool bends = false;    // sways in the wind
  float glow = 0.0F;     // colour a on solid layers
  float shine = 0.0F;    // colour b on solid layers
};

std::array<float, 4> colour_at(const Look& look, float y) {
  const float h = std::clamp(y / look.top, 0.0F, 1.0F);
  return {0.55F + 0.45F * h, look.bends ? h : 0.0F, look.shine, look.glow};
}

// A surface of revolution round the vertical through (x, z): rings at the profile's (height,
// radius) points, `sides` faces round; `horizontal` lays it along x instead.
void lathe(Primitive& prim, const Look& look, std::array<float, 3> at, const std::vector<std::array<float, 2>>& profile,
           int sides, bool horizontal = false, float turn = 0.0F) {
  const auto base = static_cast<uint32_t>(prim.positions.size() / 3);
  const auto place = [&](float radial_x, float y, float radial_z) -> std::array<float, 3> {
    if (horizontal) return {at[0] + y, at[1] + radial_x, at[2] + radial_z};
    return {at[0] + radial_x, at[1] + y, at[2] + radial_z};
  };
  for (std::size_t ring = 0; ring < profile.size(); ++ring) {
    const auto& prev = profile[ring == 0 ? 0 : ring - 1];
    const auto& next = profile[std::min(ring + 1, profile.size() - 1)];
    const float dy = next[0] - prev[0], dr = next[1] - prev[1];
    const float length = std::max(std::sqrt(dy * dy + dr * dr), 1e-6F);
    const float out = dy / length, up = -dr / length;
    for (int s = 0; s <= sides; ++s) {
      const float angle = turn + kTau * static_cast<float>(s) / static_cast<float>(sides);
      const float c = std::cos(angle), sn = std::sin(angle);
      const float r = profile[ring][1];
      const auto p = place(r * c, profile[ring][0], r * sn);
      const auto n = horizontal ? std::array<float, 3>{up, out * c, out * sn} : std::array<float, 3>{out * c, up, out * sn};
      prim.vertex(p, n, {2.0F * static_cast<float>(s) / static_cast<float>(sides), profile[ring][0] / 16.0F},
                  colour_at(look, p[1]));
    }
  }
  const auto row = static_cast<uint32_t>(sides + 1);
  for (uint32_t ring = 0; ring + 1 < profile.size(); ++ring) {
    for (uint32_t s = 0; s < static_cast<uint32_t>(sides); ++s) {
      const uint32_t a = base + ring * row + s, b = a + 1, c = a + row, d = c + 1;
      prim.indices.insert(prim.indices.end(), {a, c, b, b, c, d});
    }
  }
}

// Crossed leaf cards round a crown centre: `cards` upright quads turned evenly, plus a flat one.
void crown(Primitive& prim, const Look& look, std::array<float, 3> centre, float radius, float height, int cards,
           uint32_t seed) {
  for (int k = 0; k <= cards; ++k) {
    const bool flat = k == cards;
    const float angle = kTau * 0.5F * static_cast<float>(k) / static_cast<float>(std::max(cards, 1)) + unit(seed + k);
    const float c = std::cos(angle), s = std::sin(angle);
    const float phase = unit(seed * 31 + static_cast<uint32_t>(k));
    std::array<std::array<float, 3>, 4> corners{};
    std::array<float, 3> normal{};
    for (int i = 0; i < 4; ++i) {
      const float u = (i == 1 || i == 2) ? 1.0F : -1.0F, v = i >= 2 ? 1.0F : -1.0F;
      if (flat) {
        corners[static_cast<std::size_t>(i)] = {centre[0] + u * radius, centre[1], centre[2] + v * radius};
        normal = {0.0F, 1.0F, 0.0F};
      } else {
        corners[static_cast<std::size_t>(i)] = {centre[0] + u * radius * c, centre[1] + v * height * 0.5F,
                                                centre[2] + u * radius * s};
        normal = {-s, 0.0F, c};
      }
    }
    const auto base = static_cast<uint32_t>(prim.positions.size() / 3);
    for (int i = 0; i < 4; ++i) {
      const auto& p = corners[static_cast<std::size_t>(i)];
      auto colour = colour_at(look, p[1]);
      colour[2] = 0.6F;
      colour[3] = phase;
      prim.vertex(p, normal, {(i == 1 || i == 2) ? 1.0F : 0.0F, i >= 2 ? 0.0F : 1.0F}, colour);
    }
    prim.indices.insert(prim.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
}

// A box between two corners, four faces round and a lid, as a lathe of four sides.
void box(Primitive& prim, const Look& look, std::array<float, 3> lo, std::array<float, 3> hi) {
  const float half = std::max(hi[0] - lo[0], hi[2] - lo[2]) * 0.5F * 1.4142F;
  const auto first = static_cast<uint32_t>(prim.positions.size() / 3);
  lathe(prim, look, {(lo[0] + hi[0]) * 0.5F, lo[1], (lo[2] + hi[2]) * 0.5F},
        {{0.0F, half}, {hi[1] - lo[1], half}, {hi[1] - lo[1], 0.0F}}, 4, false, kTau / 8.0F);
  // Squash the square to the box's own proportions.
  const float sx = (hi[0] - lo[0]) * 0.5F / (half * 0.7071F), sz = (hi[2] - lo[2]) * 0.5F / (half * 0.7071F);
  for (std::size_t v = first; v < prim.positions.size() / 3; ++v) {
    prim.positions[v * 3] = (lo[0] + hi[0]) * 0.5F + (prim.positions[v * 3] - (lo[0] + hi[0]) * 0.5F) * sx;
    prim.positions[v * 3 + 2] = (lo[2] + hi[2]) * 0.5F + (prim.positions[v * 3 + 2] - (lo[2] + hi[2]) * 0.5F) * sz;
  }
}

struct Model {
  std::string name;
  json extras;
  // Per level, the primitives of its mesh.
  std::array<std::vector<Primitive>, 3> levels;
};

Primitive& layer_of(std::vector<Primitive>& prims, uint32_t layer) {
  for (Primitive& p : prims) {
    if (p.layer == layer) return p;
  }
  prims.push_back(Primitive{layer, {}, {}, {}, {}, {}});
  return prims.back();
}

constexpr std::array<int, 3> kSides = {10, 7, 4};
constexpr std::array<int, 3> kCards = {6, 4, 2};

void tree(Model& m, uint32_t seed, uint32_t leaves, uint32_t bark, float height, float spread, bool cone) {
  const Look look{height, true, 0.0F, 0.0F};
  for (int l = 0; l < 3; ++l) {
    auto& prims = m.levels[static_cast<std::size_t>(l)];
    lathe(layer_of(prims, bark), look, {0, 0, 0}, {{0, height * 0.05F}, {height * 0.75F, height * 0.025F}}, kSides[l]);
    const int tiers = cone ? 3 - l / 2 : 2 - l / 2;
    for (int t = 0; t < tiers; ++t) {
      const float share = cone ? 1.0F - 0.28F * static_cast<float>(t) : 1.0F - 0.2F * static_cast<float>(t);
      crown(layer_of(prims, leaves), look, {0, height * (0.5F + 0.4F * static_cast<float>(t) / std::max(tiers, 1)), 0},
            spread * share, height * 0.45F, kCards[l], seed + static_cast<uint32_t>(t * 7));
    }
  }
  m.extras["crown"] = {0.0, height * 0.65, 0.0, spread};
}

void solid(Model& m, uint32_t layer, const std::vector<std::array<float, 2>>& profile, float glow, float shine,
           bool horizontal = false) {
  float top = 1.0F;
  for (const auto& p : profile) top = std::max(top, p[0]);
  const Look look{top, false, glow, shine};
  for (int l = 0; l < 3; ++l) {
    lathe(layer_of(m.levels[static_cast<std::size_t>(l)], layer), look, {0, 0, 0}, profile, kSides[l], horizontal);
  }
}

void boxes(Model& m, uint32_t layer, std::array<float, 3> size, float glow = 0.0F) {
  const Look look{size[1], false, glow, 0.3F};
  for (auto& prims : m.levels) {
    box(layer_of(prims, layer), look, {-size[0] / 2, 0, -size[2] / 2}, {size[0] / 2, size[1], size[2] / 2});
  }
}

// Small glowing spheres of the festive atlas: festive lights with their twinkle phase.
void lights(Model& m, float height, float radius, int count, uint32_t seed) {
  for (int l = 0; l < 3; ++l) {
    for (int k = 0; k < count; ++k) {
      const float angle = kTau * static_cast<float>(k) / static_cast<float>(count);
      const float y = height * (0.3F + 0.6F * unit(seed + static_cast<uint32_t>(k)));
      const float r = radius * (1.0F - y / (height * 1.1F));
      // Twinkle phases as the colour bytes carry them.
      Look look{height, false, 1.0F, k % 3 == 0 ? 0.0F : static_cast<float>(k) / 255.0F};
      lathe(layer_of(m.levels[static_cast<std::size_t>(l)], Festive), look, {r * std::cos(angle), y, r * std::sin(angle)},
            {{-1.0F, 0.0F}, {0.0F, 1.0F}, {1.0F, 0.0F}}, 4);
    }
  }
}

float size_of(uint32_t seed, float base) { return base * (0.85F + 0.3F * unit(seed)); }

Model make(std::string name, uint32_t seed) {
  Model m{name, {}, {}};
  const auto starts = [&](std::string_view prefix) { return name.rfind(prefix, 0) == 0; };
  float height = 1.0F, width = 1.0F;
  if (starts("dead_")) {
    height = size_of(seed, 52);
    width = height * 0.6F;
    tree(m, seed, Twigs, Bark, height, width * 0.5F, starts("dead_conifer"));
  } else if (starts("broadleaf") || starts("conifer") || starts("jungle") || starts("tuber") || starts("tropical") ||
             starts("snowpine") || starts("festive_fir") || starts("great_fir")) {
    const bool cone = starts("conifer") || starts("snowpine") || starts("festive_fir") || starts("great_fir");
    const uint32_t leaves = starts("broadleaf") ? Broadleaf
                            : cone             ? Needles
                            : starts("tropical") ? Tropical
                            : starts("tuber")  ? Smallleaf
                                               : Jungle;
    height = size_of(seed, starts("great_fir") ? 110 : starts("jungle_tall") ? 80 : 56);
    width = height * (cone ? 0.5F : 0.7F);
    tree(m, seed, leaves, starts("tropical") ? BarkSmooth : Bark, height, width * 0.5F, cone);
    if (starts("festive_fir") || starts("great_fir")) lights(m, height, width * 0.5F, 10, seed);
  } else if (starts("bush") || starts("fern")) {
    height = size_of(seed, 18);
    width = height * 1.4F;
    const Look look{height, true, 0, 0};
    for (int l = 0; l < 3; ++l) {
      crown(layer_of(m.levels[static_cast<std::size_t>(l)], starts("bush") ? Smallleaf : Jungle), look,
            {0, height * 0.5F, 0}, width * 0.5F, height, kCards[l], seed);
    }
  } else if (starts("crystal") || starts("ice_") || starts("shards") || starts("node")) {
    height = size_of(seed, starts("node") ? 30 : 24);
    width = height * 0.5F;
    solid(m, Crystal, {{0, width * 0.3F}, {height * 0.8F, width * 0.25F}, {height, 0}}, starts("node") ? 1.0F : 0.0F,
          0.8F);
  } else if (starts("spire") || starts("pillar") || starts("hoodoos") || starts("boulder") || starts("snowrock") ||
             starts("block")) {
    height = size_of(seed, starts("spire") ? 60 : starts("boulder_flat") ? 10 : 22);
    width = size_of(seed + 5, starts("spire") ? 20 : 26);
    solid(m, Rock, {{0, width * 0.5F}, {height * 0.6F, width * 0.45F}, {height, width * 0.15F}, {height, 0}}, 0, 0);
    if (starts("snowrock")) {
      const Look look{height, false, 0, 0};
      for (auto& prims : m.levels) {
        lathe(layer_of(prims, Snow), look, {0, height * 0.9F, 0}, {{0, width * 0.3F}, {height * 0.15F, 0}}, 6);
      }
    }
  } else if (starts("stump")) {
    height = size_of(seed, 8);
    width = 10;
    solid(m, Bark, {{0, 5}, {height, 4}, {height, 0}}, 0, 0);
  } else if (starts("gasbag")) {
    height = size_of(seed, 30);
    width = height * 0.7F;
    solid(m, Gasbag, {{0, 2}, {height * 0.4F, width * 0.5F}, {height * 0.8F, width * 0.4F}, {height, 0}}, 0, 0.3F);
  } else if (starts("tendrils")) {
    height = 3;
    width = 40;
    boxes(m, Tendril, {40, 2, 6});
  } else if (starts("car") || starts("truck") || starts("transit")) {
    height = starts("truck") ? 16 : 11;
    width = starts("truck") ? 30 : 22;
    boxes(m, Hull, {width, height, width * 0.45F});
    if (!starts("transit")) m.extras["length"] = width, m.extras["breadth"] = width * 0.45F;
  } else if (starts("pipe_")) {
    height = 8;
    width = starts("pipe_run") ? 48 : 10;
    solid(m, Metal, {{-width / 2, 4}, {width / 2, 4}}, 0, 0.4F, true);
    if (starts("pipe_run")) m.extras["length"] = width, m.extras["breadth"] = 8;
  } else if (starts("barrier")) {
    height = 8;
    width = 32;
    boxes(m, BarrierPaint, {32, 8, 4});
    m.extras["length"] = 32;
    m.extras["breadth"] = 4;
  } else if (starts("relay") || starts("optimizer")) {
    height = 24;
    width = 20;
    boxes(m, Metal, {20, 18, 20});
    const Look look{height, false, 0, 0.2F};
    for (auto& prims : m.levels) box(layer_of(prims, Trim), look, {-11, 18, -11}, {11, 24, 11});
  } else if (starts("snowman")) {
    height = 18;
    width = 12;
    solid(m, Snow, {{0, 4}, {4, 6}, {9, 4}, {10, 3}, {14, 3.5F}, {18, 0}}, 0, 0);
  } else if (starts("presents")) {
    height = 8;
    width = 14;
    boxes(m, Festive, {12, 8, 10});
  } else if (starts("lantern") || starts("ice_lanterns") || starts("fireworks") || starts("clock_tower") ||
             starts("cottage") || starts("sleigh")) {
    const bool line = starts("lantern_line"), sleigh = starts("sleigh");
    height = starts("clock_tower") ? 70 : starts("cottage") ? 34 : line ? 14 : 20;
    width = line ? 60 : starts("cottage") ? 36 : 14;
    boxes(m, starts("cottage") ? BarkSmooth : starts("clock_tower") ? Rock : sleigh ? Trim : Metal,
          {line ? width : width * 0.6F, height * 0.7F, line ? 2 : width * 0.6F});
    if (starts("cottage")) {
      const Look look{height, false, 0, 0};
      for (auto& prims : m.levels) box(layer_of(prims, Snow), look, {-19, height * 0.7F, -19}, {19, height, 19});
    }
    lights(m, height, width * 0.4F, 6, seed);
    if (line || sleigh) m.extras["length"] = width, m.extras["breadth"] = line ? 2 : width * 0.6F;
  } else {
    height = 20;
    width = 20;
    boxes(m, Rock, {20, 20, 20});
  }
  m.extras["height"] = height;
  m.extras["width"] = width;
  m.extras["contact"] = width * 0.5F;
  const bool own = starts("snowpine") || starts("festive_fir") || starts("great_fir") || starts("snowman") ||
                   starts("presents") || starts("lantern") || starts("ice_star") || starts("ice_tree") ||
                   starts("ice_lanterns") || starts("cottage") || starts("sleigh") || starts("clock_tower") ||
                   starts("fireworks") || starts("snowrock");
  if (own) {
    json look = json::object();
    if (starts("snowrock")) look["bark"] = "rock";
    if (starts("snowpine") || starts("festive_fir") || starts("great_fir")) {
      look["leaf"] = {0.05, 0.16, 0.08};
      look["snow"] = starts("snowpine") ? 0.8 : 0.4;
    }
    if (starts("ice_")) look["light"] = {0.4, 0.7, 1.0};
    if (starts("lantern") || starts("ice_lanterns")) look["light"] = {1.0, 0.7, 0.3};
    m.extras["own"] = look;
  }
  return m;
}

std::vector<std::string> model_names() {
  std::vector<std::string> names;
  const auto family = [&](std::string_view stem, std::string_view suffixes) {
    for (const char s : suffixes) names.push_back(std::string(stem) + "_" + s);
  };
  family("broadleaf", "abcde");
  family("conifer", "abc");
  family("jungle_canopy", "ab");
  family("jungle_tall", "ab");
  family("tuber", "ab");
  family("tropical", "abc");
  for (const char* dead : {"dead_broadleaf_a", "dead_broadleaf_b", "dead_conifer_a", "dead_jungle_a", "dead_tall_a",
                           "dead_tuber_a", "dead_tropical_a"}) {
    names.emplace_back(dead);
  }
  family("bush", "ab");
  family("fern", "ab");
  family("spire", "abc");
  family("pillar", "ab");
  family("hoodoos", "abcd");
  family("shards", "ab");
  family("crystal", "ab");
  family("ice", "ab");
  family("gasbag", "abcde");
  family("node", "ab");
  family("tendrils", "ab");
  family("car", "ab");
  for (const char* one : {"truck_a", "pipe_run", "pipe_joint", "pipe_collar", "pipe_cap", "barrier_a", "transit_a",
                          "relay_a", "optimizer_a"}) {
    names.emplace_back(one);
  }
  family("block", "ab");
  family("stump", "ab");
  for (const char* one : {"boulder_round", "boulder_flat", "boulder_angular", "boulder_tall"}) names.emplace_back(one);
  family("snowpine", "abc");
  family("festive_fir", "ab");
  names.emplace_back("great_fir_a");
  family("snowman", "ab");
  family("presents", "ab");
  for (const char* one : {"lantern_a", "ice_star_a", "ice_tree_a", "ice_lanterns_a"}) names.emplace_back(one);
  family("cottage", "abc");
  names.emplace_back("sleigh_a");
  names.emplace_back("clock_tower_a");
  family("fireworks", "ab");
  names.emplace_back("lantern_line_a");
  family("snowrock", "abc");
  return names;
}

zarn_base::Bytes features_glb() {
  zarn_render::testing::GlbWriter writer;
  writer.json()["asset"]["generator"] = "zarn-foliage-art";
  writer.json()["asset"]["extras"] = {{"placeholder", true}};
  for (std::size_t i = 0; i < kLayers.size(); ++i) {
    if (i != Clump) writer.add("materials", {{"name", kLayers[i]}});
  }
  // Material indices skip the unused "clump".
  const auto material_of = [](uint32_t layer) { return layer < Clump ? layer : layer - 1; };
  json scene_nodes = json::array();
  uint32_t seed = 1;
  for (const std::string& name : model_names()) {
    const Model model = make(name, seed++ * 7919U);
    for (std::size_t level = 0; level < 3; ++level) {
      json primitives = json::array();
      for (const Primitive& p : model.levels[level]) {
        zarn_render::testing::AccessorOptions bounds;
        bounds.bounds = true;
        json attributes = {{"POSITION", writer.add_accessor(p.positions, 3, bounds)},
                           {"NORMAL", writer.add_accessor(p.normals, 3)},
                           {"TEXCOORD_0", writer.add_accessor(p.uvs, 2)},
                           {"COLOR_0", writer.add_accessor(p.colours, 4)}};
        primitives.push_back({{"attributes", attributes},
                              {"indices", writer.add_accessor(p.indices, 1)},
                              {"material", material_of(p.layer)}});
      }
      const auto mesh = writer.add("meshes", {{"primitives", primitives}});
      json node = {{"name", name + ".lod" + std::to_string(level)}, {"mesh", mesh}};
      if (level == 0) node["extras"] = model.extras;
      scene_nodes.push_back(writer.add("nodes", node));
    }
  }
  writer.json()["scene"] = 0;
  writer.json()["scenes"] = json::array({{{"nodes", scene_nodes}}});
  return writer.finish();
}

// ---- Layer pictures ----

float value_noise(float x, float y, uint32_t seed, int period) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const auto at = [&](int cx, int cy) {
    const auto wx = static_cast<uint32_t>(((cx % period) + period) % period);
    const auto wy = static_cast<uint32_t>(((cy % period) + period) % period);
    return unit(seed ^ hash(wx * 7919U + wy * 104729U));
  };
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  return (at(x0, y0) * (1 - sx) + at(x0 + 1, y0) * sx) * (1 - sy) + (at(x0, y0 + 1) * (1 - sx) + at(x0 + 1, y0 + 1) * sx) * sy;
}

std::vector<uint8_t> layer_picture(uint32_t layer) {
  static const std::array<std::array<float, 3>, 19> kBase = {{{0.30F, 0.55F, 0.20F}, {0.20F, 0.42F, 0.22F},
                                                              {0.25F, 0.60F, 0.25F}, {0.35F, 0.62F, 0.22F},
                                                              {0.38F, 0.58F, 0.25F}, {0.30F, 0.24F, 0.18F},
                                                              {0.32F, 0.52F, 0.24F}, {0.42F, 0.32F, 0.22F},
                                                              {0.55F, 0.50F, 0.45F}, {0.52F, 0.50F, 0.47F},
                                                              {0.62F, 0.55F, 0.40F}, {0.60F, 0.70F, 0.85F},
                                                              {0.45F, 0.50F, 0.30F}, {0.55F, 0.56F, 0.58F},
                                                              {0.60F, 0.60F, 0.62F}, {0.85F, 0.70F, 0.15F},
                                                              {0.70F, 0.25F, 0.20F}, {0.92F, 0.94F, 0.97F},
                                                              {0.80F, 0.20F, 0.20F}}};
  std::vector<uint8_t> rgba(std::size_t{kSide} * kSide * 4);
  const bool leaves = layer < Bark;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      const float grain = value_noise(fx / 8, fy / 8, layer * 11 + 1, kSide / 8) * 0.6F +
                          value_noise(fx / 32, fy / 32, layer * 11 + 2, kSide / 32) * 0.4F;
      float shade = 0.75F + 0.5F * grain;
      float alpha = 1.0F;
      std::array<float, 3> base = kBase[layer];
      if (leaves) {
        // Leaf blobs: cells of 32 texels, each with an ellipse of its own size round its centre.
        const float blob = value_noise(fx / 16, fy / 16, layer * 11 + 3, kSide / 16);
        const float edge = layer == Twigs ? 0.62F : 0.45F;
        alpha = blob > edge ? 1.0F : 0.0F;
      } else if (layer == Festive) {
        // Four coloured quarters: red, green, gold and white.
        const std::array<std::array<float, 3>, 4> quarters = {
            {{0.8F, 0.15F, 0.15F}, {0.15F, 0.6F, 0.2F}, {0.95F, 0.75F, 0.2F}, {0.95F, 0.95F, 0.9F}}};
        base = quarters[static_cast<std::size_t>((x >= kSide / 2 ? 1 : 0) + (y >= kSide / 2 ? 2 : 0))];
        shade = 0.9F + 0.2F * grain;
      }
      uint8_t* out = &rgba[(static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)) * 4];
      for (int k = 0; k < 3; ++k) {
        const float linear = std::clamp(base[static_cast<std::size_t>(k)] * shade, 0.0F, 1.0F);
        const float srgb = linear <= 0.0031308F ? linear * 12.92F : 1.055F * std::pow(linear, 1 / 2.4F) - 0.055F;
        out[k] = static_cast<uint8_t>(std::lround(srgb * 255));
      }
      out[3] = static_cast<uint8_t>(std::lround(alpha * 255));
    }
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: zarn-foliage-art <out.cpp> <folder>\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[2];
  std::filesystem::create_directories(folder);
  const zarn_base::Bytes glb = features_glb();
  std::ofstream(folder / "features.glb", std::ios::binary)
      .write(reinterpret_cast<const char*>(glb.data()), static_cast<std::streamsize>(glb.size()));
  std::string code =
      "// Made at build time by zarn-foliage-art (placeholder art); do not edit.\n"
      "#include \"zarn_render/foliage.hpp\"\n\nnamespace zarn_render::foliage {\nnamespace {\n";
  code += zarn_render::tools::embed_bytes("kFeatures", reinterpret_cast<const uint8_t*>(glb.data()), glb.size());
  std::string table;
  for (uint32_t layer = 0; layer < kLayers.size(); ++layer) {
    std::vector<uint8_t> png;
    if (!zarn_render::tools::encode_png(layer_picture(layer), kSide, PNG_FORMAT_RGBA, png)) {
      std::fprintf(stderr, "zarn-foliage-art: %s: the PNG encoder failed\n", std::string(kLayers[layer]).c_str());
      return 1;
    }
    std::ofstream(folder / (std::string(kLayers[layer]) + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    code += zarn_render::tools::embed_bytes("kLayer" + std::to_string(layer), png.data(), png.size());
    table += "    zarn_base::ByteView(reinterpret_cast<const std::byte*>(kLayer" + std::to_string(layer) + "), " +
             std::to_string(png.size()) + "),\n";
  }
  code += "}  // namespace\n\nzarn_base::ByteView builtin_features() {\n"
          "  return zarn_base::ByteView(reinterpret_cast<const std::byte*>(kFeatures), " +
          std::to_string(glb.size()) +
          ");\n}\n\nstd::span<const zarn_base::ByteView> builtin_layer_pictures() {\n"
          "  static const zarn_base::ByteView kPictures[] = {\n" +
          table + "  };\n  return kPictures;\n}\n\n}  // namespace zarn_render::foliage\n";
  zarn_render::tools::write_whole(argv[1], code);
  return 0;
}
