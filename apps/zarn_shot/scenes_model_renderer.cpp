// Scenes of the model renderer: models built into its library and drawn through its own upload,
// records, piece matrices and instanced draws, seen in the classic orthographic view.
//   "models"        the mending fixtures, built without mending (back row) and with it (front row)
//   "liveries"      the ten livery patterns on a small hull and turret, one column each
//   "model-states"  one model plain, selected, under construction, as a placement ghost, cloaked,
//                   remembered, damaged and as a submarine
//   "surfaced"      a model with a surface of its own: a material whose paint is placed, one whose
//                   paint never arrives (its average colour), and a face painted in a palette colour
#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_transform.hpp>

#include "scene.hpp"
#include "zarn_formats/testing/dds_writer.hpp"
#include "zarn_render/model/face_assembly.hpp"
#include "zarn_render/model/library.hpp"
#include "zarn_render/model/surfaced.hpp"
#include "zarn_render/testing/model_fixtures.hpp"
#include "zarn_render/testing/model_stage.hpp"
#include "zarn_render/testing/unit_fixture.hpp"
#include "zarn_skins/livery.hpp"

namespace {

namespace model = zarn_render::model;
namespace testing = zarn_render::testing;

zarn_formats::image::Palette grey_palette() {
  zarn_formats::image::Palette palette;
  for (std::size_t i = 0; i < palette.colours.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(60 + i * 160 / 255);
    palette.colours[i] = {v, static_cast<std::uint8_t>(v * 9 / 10), static_cast<std::uint8_t>(v * 3 / 4)};
  }
  return palette;
}

glm::mat4 at(float x, float z, float turn = 0.0f) {
  return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.0f, z)), turn, glm::vec3(0, 1, 0));
}

// One world matrix per piece of the model at rest, placed at `place`.
std::vector<glm::mat4> posed(const model::ModelLibrary& library, model::ModelId id, const glm::mat4& place) {
  std::vector<glm::mat4> out;
  for (const glm::mat4& rest : library.models[id].rest_pose()) {
    out.push_back(place * rest);
  }
  return out;
}

model::DrawInstance draw_of(model::ModelId id, std::span<const glm::mat4> pieces, std::uint32_t flags = 0,
                            float build = 1.0f) {
  model::DrawInstance d;
  d.model = id;
  d.pieces = pieces;
  d.flags = flags;
  d.build = build;
  return d;
}

std::expected<zarn_render::Picture, std::string> picture_of(testing::ModelStage& stage,
                                                            std::span<const model::DrawInstance> instances,
                                                            zarn_shot::Size size) {
  auto texels = stage.render(instances);
  if (!texels) {
    return std::unexpected(texels.error());
  }
  return zarn_render::Picture{testing::to_srgb8(*texels), size.width, size.height};
}

float aspect(zarn_shot::Size size) { return static_cast<float>(size.width) / static_cast<float>(size.height); }

std::expected<zarn_render::Picture, std::string> render_models(zarn_shot::Size size) {
  auto stage = testing::ModelStage::make(testing::headless_gpu(), size.width, size.height);
  if (!stage) {
    return std::unexpected(stage.error());
  }
  model::ModelLibrary& library = stage->renderer().library();
  const model::TextureView view = stage->renderer().textures().view();
  const auto palette = grey_palette();
  const std::array<std::string_view, 6> names = {"open_box", "lone_sheet", "sheet_with_back",
                                                 "turret",   "ground_plate", "tracked"};
  std::vector<std::vector<glm::mat4>> matrices;
  std::vector<std::pair<model::ModelId, std::size_t>> placed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto fixture = testing::model_fixture(names[i]);
    if (!fixture) {
      return std::unexpected("no fixture " + std::string(names[i]));
    }
    for (const bool mended : {false, true}) {
      const std::string key = std::string(names[i]) + (mended ? " mended" : " as drawn");
      const model::ModelId id = library.add_cpu_scoped(key, names[i], *fixture, view, palette, model::Flavour::Plain,
                                                       nullptr, {mended, mended, mended});
      const float x = (static_cast<float>(i) - 2.5f) * 22.0f;
      const float z = mended ? 12.0f : -12.0f;
      matrices.push_back(posed(library, id, at(x, z, 2.2f)));
      placed.emplace_back(id, matrices.size() - 1);
    }
  }
  std::vector<model::DrawInstance> instances;
  for (const auto& [id, m] : placed) {
    instances.push_back(draw_of(id, matrices[m]));
  }
  stage->set_frame(testing::oblique_frame(glm::vec3(0.0f, 0.0f, 0.0f), 68.0f, aspect(size)));
  return picture_of(*stage, instances, size);
}

// A hull box with a turret box on it, the faces painted by the livery.
model::ModelId liveried_tank(model::ModelLibrary& library) {
  std::vector<testing::FlatQuad> faces = testing::box_faces({-6, 0, -9}, {6, 4, 9}, {150, 150, 140}, model::kLiveryBit);
  const auto turret = testing::box_faces({-3.5f, 4, -4}, {3.5f, 7, 3}, {150, 150, 140}, model::kLiveryBit);
  faces.insert(faces.end(), turret.begin(), turret.end());
  return testing::add_flat_model(library, "liveried tank", faces);
}

std::expected<zarn_render::Picture, std::string> render_liveries(zarn_shot::Size size) {
  constexpr std::uint32_t kPatterns = 10;
  auto stage = testing::ModelStage::make(testing::headless_gpu(), size.width, size.height);
  if (!stage) {
    return std::unexpected(stage.error());
  }
  model::ModelRenderer& renderer = stage->renderer();
  const model::ModelId id = liveried_tank(renderer.library());
  const float half_width = 12.0f * kPatterns;
  stage->set_frame(testing::oblique_frame(glm::vec3(0.0f, 3.0f, 0.0f), half_width, aspect(size)));
  zarn_render::Picture picture{std::vector<std::uint8_t>(std::size_t{size.width} * size.height * 4, 0), size.width,
                               size.height};
  for (std::uint32_t p = 0; p < kPatterns; ++p) {
    const zarn_skins::livery::Livery livery = testing::sample_livery(p);
    const auto bytes = model::skin::LiveryUniform::of(livery).bytes();
    for (std::uint64_t side = 0; side < 2; ++side) {
      wgpuQueueWriteBuffer(testing::headless_gpu().queue().get(), renderer.textures().liveries.get(), side * 144,
                           bytes.data(), bytes.size());
    }
    const float x = (static_cast<float>(p) + 0.5f) / kPatterns * 2.0f * half_width - half_width;
    const std::vector<glm::mat4> pieces(10, at(x, 0.0f, 0.5f));
    const std::vector<model::DrawInstance> instances = {draw_of(id, pieces)};
    auto column = picture_of(*stage, instances, size);
    if (!column) {
      return column;
    }
    const std::uint32_t left = p * size.width / kPatterns;
    const std::uint32_t right = (p + 1) * size.width / kPatterns;
    for (std::uint32_t y = 0; y < size.height; ++y) {
      const std::size_t from = (std::size_t{y} * size.width + left) * 4;
      std::copy(column->rgba.begin() + static_cast<std::ptrdiff_t>(from),
                column->rgba.begin() + static_cast<std::ptrdiff_t>(from + (right - left) * 4),
                picture.rgba.begin() + static_cast<std::ptrdiff_t>(from));
    }
  }
  return picture;
}

std::expected<zarn_render::Picture, std::string> render_states(zarn_shot::Size size) {
  auto stage = testing::ModelStage::make(testing::headless_gpu(), size.width, size.height);
  if (!stage) {
    return std::unexpected(stage.error());
  }
  model::ModelLibrary& library = stage->renderer().library();
  const auto turret = testing::model_fixture("turret");
  if (!turret) {
    return std::unexpected("no turret fixture");
  }
  const model::ModelId id = model::add_plain(library, "turret", *turret, stage->renderer().textures().view(),
                                             grey_palette(), {true, true, true});
  struct State {
    std::uint32_t flags;
    float build;
    float damage;
  };
  const std::array<State, 8> states = {{{0, 1.0f, 0.0f},
                                        {1u << 0, 1.0f, 0.0f},
                                        {1u << 1, 0.5f, 0.0f},
                                        {1u << 1, 0.0f, 0.0f},
                                        {1u << 2, 1.0f, 0.0f},
                                        {1u << 6, 1.0f, 0.0f},
                                        {0, 1.0f, 0.85f},
                                        {1u << 4, 1.0f, 0.0f}}};
  std::vector<std::vector<glm::mat4>> matrices;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const float x = (static_cast<float>(i % 4) - 1.5f) * 22.0f;
    const float z = i < 4 ? -12.0f : 12.0f;
    matrices.push_back(posed(library, id, at(x, z, 0.7f)));
  }
  std::vector<model::DrawInstance> instances;
  for (std::size_t i = 0; i < states.size(); ++i) {
    model::DrawInstance d = draw_of(id, matrices[i], states[i].flags, states[i].build);
    d.damage = states[i].damage;
    d.team = static_cast<std::uint32_t>(i);
    instances.push_back(d);
  }
  auto frame = testing::oblique_frame(glm::vec3(0.0f, 0.0f, 0.0f), 48.0f, aspect(size));
  // Water at height 4: the submarine sinks into its colour.
  frame.frame.world = {0.0f, 4.0f, 0.0f, 0.0f};
  frame.frame.water_color = {0.1f, 0.3f, 0.4f, 1.0f};
  stage->set_frame(frame);
  return picture_of(*stage, instances, size);
}

std::expected<zarn_render::Picture, std::string> render_surfaced(zarn_shot::Size size) {
  auto stage = testing::ModelStage::make(testing::headless_gpu(), size.width, size.height);
  if (!stage) {
    return std::unexpected(stage.error());
  }
  model::ModelRenderer& renderer = stage->renderer();
  model::surfaced::SurfaceTextures& store = renderer.surface_textures();
  // A striped colour picture, a dull specular map and a flat normal map; the second material's
  // files are missing.
  const auto picture = [](auto texel, std::uint8_t alpha = 255) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < 64; ++y) {
      for (std::uint32_t x = 0; x < 64; ++x) {
        const std::array<std::uint8_t, 3> c = texel(x, y);
        bytes.insert(bytes.end(), {c[2], c[1], c[0], alpha});
      }
    }
    return zarn_formats::testing::write_dds(64, 64, 1, zarn_formats::dds::Uncompressed{32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                            zarn_base::Bytes(reinterpret_cast<const std::byte*>(bytes.data()),
                                                             reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size()));
  };
  const auto stripes = picture([](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 3> {
    return (x / 8 + y / 8) % 2 == 0 ? std::array<std::uint8_t, 3>{200, 170, 40} : std::array<std::uint8_t, 3>{40, 60, 150};
  });
  // No team colour in the specular map's alpha.
  const auto dull = picture([](std::uint32_t, std::uint32_t) -> std::array<std::uint8_t, 3> { return {30, 30, 30}; }, 0);
  const auto flat = picture([](std::uint32_t, std::uint32_t) -> std::array<std::uint8_t, 3> { return {128, 128, 255}; });
  store.set_reader([=](std::string_view path) -> std::optional<zarn_base::Bytes> {
    if (path == "stripes.dds") return stripes;
    if (path == "dull.dds") return dull;
    if (path == "flat.dds") return flat;
    return std::nullopt;
  });
  zarn_formats::surface::Surface surface;
  surface.materials.push_back({{"painted", "stripes.dds", "dull.dds", "flat.dds"}, {120, 110, 90}});
  surface.materials.push_back({{"missing", "gone.dds", "gone_s.dds", "gone_n.dds"}, {170, 60, 50}});
  std::vector<std::uint32_t> slots;
  for (const auto& material : surface.materials) {
    slots.push_back(store.register_material(material));
  }
  // One piece: a box whose top and front are "painted", its right side "missing", its left side
  // and back palette faces.
  zarn_formats::model3do::Model3do box;
  zarn_formats::model3do::Piece piece;
  piece.name = "box";
  const auto fixed = [](float x, float y, float z) {
    return zarn_formats::model3do::Vec3{static_cast<std::int32_t>(x * 65536), static_cast<std::int32_t>(y * 65536),
                                        static_cast<std::int32_t>(-z * 65536)};
  };
  piece.vertices = {fixed(-8, 0, -8), fixed(8, 0, -8), fixed(8, 0, 8), fixed(-8, 0, 8),
                    fixed(-8, 10, -8), fixed(8, 10, -8), fixed(8, 10, 8), fixed(-8, 10, 8)};
  using Primitive = zarn_formats::model3do::Primitive;
  piece.primitives = {Primitive{0, {5, 6, 7, 4}, std::string("PAINTED")}, Primitive{0, {7, 6, 2, 3}, std::string("painted")},
                      Primitive{0, {6, 5, 1, 2}, std::string("missing")}, Primitive{200, {4, 7, 3, 0}, std::nullopt},
                      Primitive{200, {5, 4, 0, 1}, std::nullopt}};
  box.pieces.push_back(piece);
  zarn_formats::surface::Piece records;
  for (const auto& v : piece.vertices) {
    zarn_formats::surface::VertexRecord r;
    const float u = (static_cast<float>(v.x) / 65536.0f + 8.0f) / 16.0f;
    const float w = (static_cast<float>(v.y) / 65536.0f + static_cast<float>(-v.z) / 65536.0f + 8.0f) / 26.0f;
    r.words = {std::bit_cast<std::uint32_t>(u), std::bit_cast<std::uint32_t>(w)};
    const glm::vec3 n = glm::normalize(glm::vec3(static_cast<float>(v.x), static_cast<float>(v.y) - 5.0f * 65536.0f,
                                                 static_cast<float>(-v.z)));
    r.halves = {std::bit_cast<std::uint16_t>(static_cast<std::int16_t>(n.x * 32000)),
                std::bit_cast<std::uint16_t>(static_cast<std::int16_t>(n.y * 32000)),
                std::bit_cast<std::uint16_t>(static_cast<std::int16_t>(-n.z * 32000))};
    records.vertices.push_back(r);
  }
  surface.pieces.push_back(records);
  const model::ModelId id = model::surfaced::add_surfaced(renderer.library(), "surfaced box", box, surface, slots,
                                                          renderer.textures().by_name, grey_palette());
  // Left: before the paint arrives; right: once it is placed.
  stage->set_frame(testing::oblique_frame(glm::vec3(0.0f, 4.0f, 0.0f), 30.0f, aspect(size)));
  const std::vector<glm::mat4> left = {at(-13.0f, 0.0f, -0.5f)};
  const std::vector<model::DrawInstance> first = {draw_of(id, left)};
  auto before = picture_of(*stage, first, size);
  if (!before) {
    return before;
  }
  renderer.wait_for_paint(std::chrono::seconds(10));
  const std::vector<glm::mat4> right = {at(13.0f, 0.0f, -0.5f)};
  const std::vector<model::DrawInstance> second = {draw_of(id, right)};
  auto after = picture_of(*stage, second, size);
  if (!after) {
    return after;
  }
  for (std::size_t y = 0; y < size.height; ++y) {
    const std::size_t row = y * size.width * 4;
    std::copy_n(after->rgba.begin() + static_cast<std::ptrdiff_t>(row + size.width / 2 * 4), size.width / 2 * 4,
                before->rgba.begin() + static_cast<std::ptrdiff_t>(row + size.width / 2 * 4));
  }
  return before;
}

const zarn_shot::Register kModels{"models", "mending fixtures as drawn (back) and mended (front)", &render_models};
const zarn_shot::Register kLiveries{"liveries", "the ten livery patterns on a hull and turret", &render_liveries};
const zarn_shot::Register kStates{"model-states",
                                  "plain, selected, building, ghost, cloaked, remembered, damaged, submarine",
                                  &render_states};
const zarn_shot::Register kSurfaced{"surfaced", "a surfaced model before (left) and after (right) its paint arrives",
                                    &render_surfaced};

}  // namespace
