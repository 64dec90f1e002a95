// The terrain's GPU data on the software device: every resource and the bind group made for a
// fixture map and read through a shader declaring the terrain's records, the heightmap and a
// strand-cleaned atlas slot read back as computed on the CPU, a map too large refused, the editor's
// height and tile changes, and the void marks of space maps.
#include "zarn_render/terrain_gpu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zarn_render/layer.hpp"
#include "zarn_render/terrain_pipeline.hpp"
#include "zarn_render/terrain_surface.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace zarn_render::terrain {
namespace {

using testing::headless_gpu;

// Makes the terrain under a validation scope, failing the test with the GPU layer's message.
TerrainGpu make_terrain(const testing::TerrainFixture& fixture) {
  const gpu::Gpu& gpu = headless_gpu();
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto layout = TerrainPipeline::bind_group_layout(gpu.device());
  auto made = TerrainGpu::create(gpu.device(), gpu.queue(), layout, fixture.map, fixture.palette);
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) ADD_FAILURE() << error->description;
  if (!made) {
    ADD_FAILURE() << made.error();
    std::abort();
  }
  return std::move(*made);
}

// A 64 x 48-cell fixture map: hills, a bay under the sea, and void cells in the north-east corner.
testing::TerrainFixture hills(bool with_void) {
  testing::MapPlan plan{.width = 64, .height = 48, .sea_level = 60};
  plan.ground = [](uint32_t x, uint32_t z) { return 70.0 + 40.0 * std::sin(x * 0.2) * std::cos(z * 0.15) - (x < 12 ? 40 : 0); };
  if (with_void) plan.void_cell = [](uint32_t x, uint32_t z) { return x >= 56 && z < 6; };
  return testing::make_terrain(plan);
}

// The terrain's records as a shader declares them, read back through the "terrain" bind group.
constexpr std::string_view kProbe = R"(
struct TerrainParams { cells: vec2<u32>, tiles: vec2<u32>, atlas_cols: u32, chunk_cells: u32, detail: f32, _pad: u32 }
struct PlainTiles { tiles: array<vec4<f32>, 16>, count: vec4<u32> }
@group(0) @binding(0) var<uniform> params: TerrainParams;
@group(0) @binding(1) var heightmap: texture_2d<f32>;
@group(0) @binding(2) var tile_map: texture_2d<u32>;
@group(0) @binding(3) var atlas: texture_2d<f32>;
@group(0) @binding(4) var averages: texture_2d<f32>;
@group(0) @binding(5) var linear_clamp: sampler;
@group(0) @binding(6) var<uniform> surroundings: array<vec4<f32>, 512>;
@group(0) @binding(9) var<uniform> plain: PlainTiles;
@group(0) @binding(11) var terrain_ao: texture_2d<f32>;
@group(0) @binding(12) var overlay: texture_2d<f32>;

@vertex fn vs_fullscreen(@builtin(vertex_index) i: u32) -> @builtin(position) vec4<f32> {
  let uv = vec2<f32>(f32((i << 1u) & 2u), f32(i & 2u));
  return vec4<f32>(uv * 2.0 - 1.0, 0.0, 1.0);
}

@fragment fn fs_probe(@builtin(position) p: vec4<f32>) -> @location(0) vec4<f32> {
  switch u32(p.x) {
    case 0u: { return vec4<f32>(vec2<f32>(params.cells), vec2<f32>(params.tiles)); }
    case 1u: { return vec4<f32>(f32(params.atlas_cols), f32(params.chunk_cells), params.detail, f32(params._pad)); }
    case 2u: { return vec4<f32>(plain.tiles[0].xyz, f32(plain.count.x)); }
    case 3u: {
      return vec4<f32>(textureLoad(heightmap, vec2<i32>(3, 2), 0).xy, f32(textureLoad(tile_map, vec2<i32>(1, 1), 0).x),
                       textureLoad(terrain_ao, vec2<i32>(3, 2), 0).x);
    }
    default: {
      return textureSampleLevel(averages, linear_clamp, vec2<f32>(0.5), 20.0) + textureLoad(overlay, vec2<i32>(0), 0)
             + 0.0 * (surroundings[0] + textureLoad(atlas, vec2<i32>(0), 0));
    }
  }
}
)";

TEST(TerrainGpu, BuildsEveryResourceAndABindGroupTheShadersRead) {
  const gpu::Gpu& gpu = headless_gpu();
  const auto fixture = hills(false);
  const TerrainGpu terrain = make_terrain(fixture);
  EXPECT_TRUE(terrain.heightmap() && terrain.occlusion() && terrain.tile_atlas() && terrain.tile_average_texture() &&
              terrain.tile_map() && terrain.map_overlay() && terrain.params() && terrain.surroundings() &&
              terrain.plain_tiles() && terrain.chunks() && terrain.bind_group());
  EXPECT_EQ(wgpuTextureGetMipLevelCount(terrain.heightmap().get()), 7U);  // floor(log2(64)) + 1
  EXPECT_EQ(wgpuTextureGetMipLevelCount(terrain.tile_atlas().get()), 5U);
  EXPECT_EQ(wgpuTextureGetMipLevelCount(terrain.tile_average_texture().get()), 6U);  // 32 x 24 down to 1 x 1
  EXPECT_EQ(wgpuBufferGetSize(terrain.chunks().get()), 2U * 2U * 16U);
  EXPECT_EQ(terrain.chunk_tops().size(), 4U);
  EXPECT_TRUE(terrain.has_sea());

  // Probe the bind group with the terrain layout as group 0 of a shader of our own.
  const auto module = testing::compile_wgsl(gpu, "terrain probe", kProbe);
  ASSERT_TRUE(module) << module.error();
  const auto layout = TerrainPipeline::bind_group_layout(gpu.device());
  const WGPUBindGroupLayout raw_layout = layout.get();
  WGPUPipelineLayoutDescriptor pipeline_layout{};
  pipeline_layout.bindGroupLayoutCount = 1;
  pipeline_layout.bindGroupLayouts = &raw_layout;
  const auto probe_layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(gpu.device().get(), &pipeline_layout));
  const auto pipeline = testing::make_pipeline(gpu, {.label = "terrain probe",
                                                     .module = module->get(),
                                                     .layout = probe_layout.get(),
                                                     .fragment_entry = "fs_probe",
                                                     .format = WGPUTextureFormat_RGBA32Float});
  ASSERT_TRUE(pipeline) << pipeline.error();
  const auto target = testing::make_target(gpu, 5, 1, WGPUTextureFormat_RGBA32Float);
  const auto encoder = testing::make_encoder(gpu, "terrain probe");
  testing::draw_triangle(encoder, target.view, *pipeline, &terrain.bind_group(), "terrain probe", {});
  testing::submit(gpu, encoder);
  const auto values = testing::read_floats(gpu, target.texture);
  ASSERT_TRUE(values) << values.error();
  const auto& v = *values;
  EXPECT_EQ(v[0], (testing::Rgba{64, 48, 32, 24}));
  EXPECT_EQ(v[1][0], float(terrain.atlas().columns));
  EXPECT_EQ(v[1][1], 32.0F);
  EXPECT_FLOAT_EQ(v[1][2], 0.6F);
  const std::size_t drawn_at = 2 * 64 + 3;
  EXPECT_EQ(v[3][0], half_value(half_floor(terrain.field().drawn[drawn_at] / 255.0F)));
  EXPECT_EQ(v[3][1], terrain.field().drawn[drawn_at] < 60.0F ? 1.0F : 0.0F);
  EXPECT_EQ(v[3][2], float(terrain.shown_tiles()[1 * 32 + 1]));
  EXPECT_NEAR(v[3][3], terrain.edit().sky[drawn_at] / 255.0F, 1e-6F);
  const LinearTiles linear = linear_tiles(fixture.map.tiles, fixture.palette);
  const PlainTiles plain(plain_tile_order(terrain.shown_tiles(), linear), linear);
  EXPECT_GT(plain.count[0], 0U);
  EXPECT_EQ(v[2], (testing::Rgba{plain.tiles[0][0], plain.tiles[0][1], plain.tiles[0][2], float(plain.count[0])}));
  // The mean ground colour, through the sRGB tile averages: the overlay starts empty.
  const Linear mean = terrain.mean_colour();
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(v[4][c], mean[c], 0.01F) << c;
  EXPECT_EQ(v[4][3], 1.0F);
}

TEST(TerrainGpu, HeightmapLevelZeroReadsBackAsComputed) {
  const auto terrain = make_terrain(hills(false));
  const auto texels = testing::read_texels(headless_gpu(), terrain.heightmap(), 4);
  ASSERT_TRUE(texels) << texels.error();
  const FloatLevel& level = terrain.edit().height_mips[0];
  const auto expected = half_rows(level, {0, 0, level.width, level.height});
  ASSERT_EQ(texels->size(), expected.size() * 2);
  EXPECT_EQ(std::memcmp(texels->data(), expected.data(), texels->size()), 0);
}

TEST(TerrainGpu, RefusesAMapLargerThanTheCardBeforeMakingAnything) {
  const gpu::Gpu& gpu = headless_gpu();
  zarn_formats::tnt::TntMap map;
  map.width = 16386;
  map.height = 2;
  const auto layout = TerrainPipeline::bind_group_layout(gpu.device());
  const auto made = TerrainGpu::create(gpu.device(), gpu.queue(), layout, map, {});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "the map is 16386 x 2 cells, and this graphics card draws ground of at most 16384 cells a side");
}

TEST(TerrainGpu, StrandCleanedAtlasSlotReadsBackAsComputed) {
  // Hills whose art carries a dark line in one tile.
  auto fixture = hills(false);
  auto& tile = fixture.map.tiles[12];
  for (std::size_t y = 0; y < 32; ++y) tile[y * 32 + 10] = 0;
  TerrainGpu terrain = make_terrain(fixture);
  terrain.set_strands(headless_gpu().queue(), true);
  ASSERT_TRUE(terrain.strands().cleaned());
  const auto& cleaned = terrain.strands().cleaned()->tiles;
  const auto line = std::find_if(cleaned.begin(), cleaned.end(), [](const auto& t) { return t.tile == 12; });
  ASSERT_NE(line, cleaned.end());
  const auto atlas = testing::read_texels(headless_gpu(), terrain.tile_atlas(), 4);
  ASSERT_TRUE(atlas) << atlas.error();
  const auto slot = terrain_strands::slot_levels(line->rgb)[0];
  const std::size_t atlas_width = terrain.atlas().width();
  const std::size_t left = (12 % terrain.atlas().columns) * 32;
  const std::size_t top = (12 / terrain.atlas().columns) * 32;
  for (std::size_t y = 0; y < 32; ++y) {
    EXPECT_EQ(std::memcmp(&(*atlas)[((top + y) * atlas_width + left) * 4], &slot[y * 32 * 4], 32 * 4), 0) << y;
  }
}

TEST(TerrainGpu, EditingOneCellRedrawsOnlyItsNeighbourhoodAndWritesOnlyTheMipRectangles) {
  testing::MapPlan plan{.width = 512, .height = 512, .sea_level = 20};
  plan.ground = [](uint32_t x, uint32_t z) { return 60.0 + 30.0 * std::sin(x * 0.05) + 20.0 * std::cos(z * 0.07); };
  const auto fixture = testing::make_terrain(plan);
  TerrainGpu terrain = make_terrain(fixture);
  const std::vector<float> before = terrain.field().drawn;
  std::vector<uint8_t> edited = fixture.map.heights;
  edited[256 * 512 + 256] = 250;
  std::vector<TextureWrite> writes;
  terrain.record_writes(&writes);
  terrain.update_heights(headless_gpu().queue(), edited, 256, 256, 257, 257);

  const std::vector<float>& after = terrain.field().drawn;
  EXPECT_NE(after[256 * 512 + 256], before[256 * 512 + 256]);
  for (uint32_t z = 0; z < 512; ++z) {
    for (uint32_t x = 0; x < 512; ++x) {
      const bool near = std::abs(int(x) - 256) <= 27 && std::abs(int(z) - 256) <= 27;
      if (!near) {
        ASSERT_EQ(after[z * 512 + x], before[z * 512 + x]) << x << "," << z;
      }
    }
  }
  std::vector<TextureWrite> expected;
  TexelRect rect{229, 229, 284, 284};
  for (uint32_t level = 0; level < 10; ++level) {
    expected.push_back({"heightmap", level, rect});
    rect = {rect.x0 / 2, rect.y0 / 2, rect.x1 - rect.x1 / 2, rect.y1 - rect.y1 / 2};
  }
  expected.push_back({"terrain occlusion", 0, {212, 212, 301, 301}});
  EXPECT_EQ(writes, expected);
  // The CPU copy of the mips matches a rebuild from the new drawn heights.
  EXPECT_EQ(terrain.edit().height_mips, float_mips(512, 512, kHeightChannels, heightmap_texels(after, 20.0F)));
}

TEST(TerrainGpu, VoidMarksFollowTheSpaceFlagThroughEdits) {
  const gpu::Queue& queue = headless_gpu().queue();
  const auto fixture = hills(true);
  TerrainGpu terrain = make_terrain(fixture);
  const auto marks_of = [&]() {
    std::vector<std::size_t> marked;
    const auto& texels = terrain.edit().height_mips[0].texels;
    for (std::size_t k = 0; k < texels.size() / 2; ++k) {
      if (texels[2 * k + 1] == kVoidMark) marked.push_back(k);
    }
    return marked;
  };
  EXPECT_TRUE(marks_of().empty());
  terrain.set_space(true);
  terrain.redraw(queue);
  const auto marked = marks_of();
  // Vertices whose four cells toward +x and +z are void: x 56-62 (63 clamps to itself) of rows 0-4.
  ASSERT_EQ(marked.size(), 8U * 5U);
  EXPECT_EQ(marked.front(), 56U);
  // The lowered void ground lies 30 under its dry neighbours.
  const auto& drawn = terrain.field().drawn;
  EXPECT_FLOAT_EQ(drawn[2 * 64 + 56], (drawn[1 * 64 + 55] + drawn[2 * 64 + 55] + drawn[3 * 64 + 55]) / 3.0F - 30.0F);

  std::vector<uint8_t> edited = fixture.map.heights;
  edited[3 * 64 + 50] = 200;
  terrain.update_heights(queue, edited, 50, 3, 51, 4);
  const std::array<CellRect, 1> pads{CellRect{52, 0, 64, 8}};
  (void)terrain.relevel(queue, pads, 0.0F);
  EXPECT_EQ(marks_of(), marked);
  const auto texels = testing::read_texels(headless_gpu(), terrain.heightmap(), 4);
  ASSERT_TRUE(texels);
  uint16_t g = 0;
  std::memcpy(&g, &(*texels)[marked.front() * 4 + 2], 2);
  EXPECT_EQ(half_value(g), kVoidMark);

  terrain.set_space(false);
  terrain.redraw(queue);
  EXPECT_TRUE(marks_of().empty());
}

TEST(TerrainGpu, EditorTilesOutOfRangeBecomeTileZero) {
  const auto fixture = hills(false);
  TerrainGpu terrain = make_terrain(fixture);
  std::vector<uint16_t> tiles = terrain.shown_tiles();
  tiles[3 * 32 + 4] = 60000;
  terrain.update_tiles(headless_gpu().queue(), tiles, 4, 3, 5, 4);
  EXPECT_EQ(terrain.shown_tiles()[3 * 32 + 4], 0);
  const auto& level0 = terrain.edit().tile_average_mips[0].texels;
  EXPECT_EQ(level0[(3 * 32 + 4) * 3], terrain.tile_averages()[0][0]);
  const auto& texels = terrain.edit().tile_average_mips;
  EXPECT_EQ(texels, float_mips(32, 24, kColourChannels, level0));
}

TEST(TerrainGpu, TwoByTwoMapBuildsOneChunkTwoHeightLevelsAndOneAverageLevel) {
  testing::MapPlan plan{.width = 2, .height = 2, .sea_level = 0, .textured = false};
  const TerrainGpu terrain = make_terrain(testing::make_terrain(plan));
  EXPECT_EQ(terrain.chunk_tops().size(), 1U);
  EXPECT_EQ(terrain.edit().height_mips.size(), 2U);
  EXPECT_EQ(terrain.edit().tile_average_mips.size(), 1U);
  EXPECT_EQ(wgpuTextureGetMipLevelCount(terrain.heightmap().get()), 2U);
}

TEST(TerrainGpu, PadsStayLevelledWhenTheGroundIsRedrawn) {
  const gpu::Queue& queue = headless_gpu().queue();
  const auto fixture = hills(false);
  TerrainGpu terrain = make_terrain(fixture);
  const std::size_t centre = 21 * 64 + 31;
  const float level = terrain.field().drawn[centre] + 1.0F;
  const std::array<terrain_pads::Pad, 1> pad{terrain_pads::Pad{30, 20, 32, 22, 1, level}};
  ASSERT_TRUE(terrain.add_pads(queue, pad));
  const float levelled = terrain.field().drawn[centre];
  EXPECT_NE(levelled, level - 1.0F);

  terrain.set_metal_walls(true);
  terrain.redraw(queue);
  EXPECT_EQ(terrain.field().drawn[centre], levelled);
  const auto metal = terrain_surface::display_heights(64, 48, fixture.map.heights, true, 60.0F);
  const std::size_t far = 40 * 64 + 5;
  EXPECT_EQ(terrain.field().drawn[far], metal[far]);
  EXPECT_EQ(terrain.pads().base()[centre], metal[centre]);
}

}  // namespace
}  // namespace zarn_render::terrain
