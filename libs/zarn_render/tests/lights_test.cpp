// The light grid built on the CPU: which lights are kept, in which order, and which cells list them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <set>

#include "zarn_render/lights.hpp"

namespace zarn_render::lights {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

const camera::GroundRect kView{0, 0, 4096, 4096};

PointLight light_at(float x, float z, float radius, glm::vec3 colour = glm::vec3{1.0F}) {
  return {{x, 10.0F, z}, colour, radius, true};
}

struct Header {
  uint32_t first;
  uint32_t count;
};

Header header(const LightGrid& grid, uint32_t x, uint32_t z) {
  const uint32_t word = grid.grid.at(static_cast<size_t>(z) * grid.dims[0] + x);
  return {word & 0xFFFFU, word >> 16U};
}

std::vector<uint32_t> listed(const LightGrid& grid, uint32_t x, uint32_t z) {
  const Header h = header(grid, x, z);
  return {grid.grid.begin() + h.first, grid.grid.begin() + h.first + h.count};
}

// Headers, lists and sizes agree with each other and with the two buffers.
void expect_well_formed(const LightGrid& grid) {
  ASSERT_LE(grid.lights.size(), kMaxLights);
  ASSERT_LE(grid.grid.size() * sizeof(uint32_t), kGridBufferBytes);
  ASSERT_LE(grid.lights.size() * sizeof(PointLightGpu), kLightBufferBytes);
  if (grid.lights.empty()) {
    EXPECT_TRUE(grid.grid.empty());
    return;
  }
  ASSERT_GE(grid.dims[0], 1U);
  ASSERT_GE(grid.dims[1], 1U);
  ASSERT_LE(grid.dims[0], kMaxCellsPerAxis);
  ASSERT_LE(grid.dims[1], kMaxCellsPerAxis);
  const uint32_t headers = grid.dims[0] * grid.dims[1];
  EXPECT_LE(grid.grid.size() - headers, kMaxListEntries);
  uint32_t next = headers;
  for (uint32_t i = 0; i < headers; ++i) {
    const Header h = header(grid, i % grid.dims[0], i / grid.dims[0]);
    ASSERT_EQ(h.first, next) << "cell " << i;
    for (uint32_t k = 0; k < h.count; ++k) {
      ASSERT_LT(grid.grid[h.first + k], grid.lights.size());
      if (k > 0) {
        EXPECT_LT(grid.grid[h.first + k - 1], grid.grid[h.first + k]) << "lists run in light order";
      }
    }
    next += h.count;
  }
  EXPECT_EQ(next, grid.grid.size());
}

TEST(LightGrid, LightsThatCannotLightTheRectangleAreLeftOut) {
  struct Case {
    const char* name;
    PointLight light;
    bool kept;
  };
  const Case cases[] = {
      {"plain", light_at(100, 100, 50), true},
      {"position not a number", {{kNaN, 0, 100}, glm::vec3{1}, 50, true}, false},
      {"position infinite", {{100, kInf, 100}, glm::vec3{1}, 50, true}, false},
      {"colour not a number", {{100, 0, 100}, {1, kNaN, 1}, 50, true}, false},
      {"colour infinite", {{100, 0, 100}, {kInf, 1, 1}, 50, true}, false},
      {"radius 0", light_at(100, 100, 0), false},
      {"radius negative", light_at(100, 100, -50), false},
      {"radius infinite", light_at(100, 100, kInf), false},
      {"radius not a number", light_at(100, 100, kNaN), false},
      {"black", light_at(100, 100, 50, glm::vec3{0}), false},
      {"negative channels only", light_at(100, 100, 50, {-1, -0.5F, 0}), false},
      {"one positive channel", light_at(100, 100, 50, {-1, 0, 0.01F}), true},
      {"west of the rectangle", light_at(-60, 100, 50), false},
      {"touching the west edge", light_at(-50, 100, 50), true},
      {"touching the north-west corner", light_at(-50, -50, 50), true},
      {"touching the south edge", light_at(100, 4146, 50), true},
      {"just beyond the south edge", light_at(100, 4146.01F, 50), false},
      {"far away but reaching", light_at(1e9F, -1e9F, 1e30F), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PointLight lights[] = {c.light};
    const LightGrid grid = LightGrid::build(lights, kView);
    EXPECT_EQ(grid.lights.size(), c.kept ? 1U : 0U);
    expect_well_formed(grid);
    if (!c.kept) {
      EXPECT_EQ(grid.dims_field(), (UVec4{0, 0, 0, 0}));
      EXPECT_EQ(grid.origin_field()[2], 0.0F) << "no cell, no 1 / cell";
    }
  }
  EXPECT_TRUE(LightGrid::build({}, kView).grid.empty());
}

// The footprint's cell ranges are clamped before they become integers: a radius of 1e30 lists the
// light in every cell of the largest grid.
TEST(LightGrid, OneLightOverTheWholeViewIsListedInEveryCell) {
  for (const float radius : {5000.0F, 1e30F}) {
    SCOPED_TRACE(radius);
    const PointLight lights[] = {light_at(2048, 2048, radius, {0.5F, 0.2F, 0.1F})};
    const LightGrid grid = LightGrid::build(lights, kView);
    expect_well_formed(grid);
    EXPECT_EQ(grid.origin, glm::vec2(0, 0)) << "the grid is cut to the rectangle";
    EXPECT_EQ(grid.dims, (std::array<uint32_t, 2>{32, 32}));
    EXPECT_EQ(grid.cell, 128.0F);
    for (uint32_t z = 0; z < 32; ++z) {
      for (uint32_t x = 0; x < 32; ++x) ASSERT_EQ(listed(grid, x, z), std::vector<uint32_t>{0}) << x << ", " << z;
    }
    EXPECT_EQ(grid.origin_field(), (Vec4{0, 0, 1.0F / 128, 0}));
    EXPECT_EQ(grid.dims_field(), (UVec4{32, 32, 1, 0}));
  }
}

// A small light: the grid covers its footprint only, in cells of at least 32 units.
TEST(LightGrid, TheGridCoversTheFootprintsInCellsOfAtLeast32) {
  const PointLight lights[] = {light_at(1000, 2000, 40), light_at(1060, 2030, 20)};
  const LightGrid grid = LightGrid::build(lights, kView);
  expect_well_formed(grid);
  EXPECT_EQ(grid.origin, glm::vec2(960, 1960));
  EXPECT_EQ(grid.cell, 32.0F);
  // 960 .. 1080 across, 1960 .. 2050 down.
  EXPECT_EQ(grid.dims, (std::array<uint32_t, 2>{4, 3}));
  EXPECT_EQ(listed(grid, 0, 0), std::vector<uint32_t>{0});
  EXPECT_EQ(listed(grid, 2, 1), (std::vector<uint32_t>{0, 1})) << "1024 .. 1056 in both footprints";
  EXPECT_EQ(listed(grid, 3, 2), std::vector<uint32_t>{1});
  EXPECT_EQ(listed(grid, 3, 0), std::vector<uint32_t>{}) << "in neither";
}

TEST(LightGrid, ThreeHundredEqualLightsKeepTheFirst256InListOrder) {
  std::vector<PointLight> lights;
  for (int i = 0; i < 300; ++i) lights.push_back(light_at(static_cast<float>(10 * i), 100, 64));
  const LightGrid grid = LightGrid::build(lights, kView);
  expect_well_formed(grid);
  ASSERT_EQ(grid.lights.size(), 256U);
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(grid.lights[i].pos_radius[0], static_cast<float>(10 * i)) << i;
}

TEST(LightGrid, ThreeHundredMixedLightsKeepThe256HeaviestHeaviestFirstTiesInListOrder) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> level(1, 40);
  std::vector<PointLight> lights;
  std::vector<float> weights;
  for (int i = 0; i < 300; ++i) {
    // Few distinct weights, so many ties; the colour's negative channels weigh nothing.
    const float radius = static_cast<float>(10 * (1 + level(random) % 4));
    const glm::vec3 colour{static_cast<float>(level(random) % 3), -5.0F, 0.0F};
    lights.push_back({{static_cast<float>(i), 0, static_cast<float>(level(random))}, colour + glm::vec3{0, 0, 0.5F},
                      radius, false});
    weights.push_back(radius * (0.2126F * colour.r + 0.0722F * 0.5F));
  }
  std::vector<size_t> expected(300);
  std::iota(expected.begin(), expected.end(), size_t{0});
  std::ranges::sort(expected, [&](size_t a, size_t b) { return weights[a] != weights[b] ? weights[a] > weights[b] : a < b; });
  expected.resize(256);

  const LightGrid grid = LightGrid::build(lights, kView);
  expect_well_formed(grid);
  ASSERT_EQ(grid.lights.size(), 256U);
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(grid.lights[i].pos_radius[0], static_cast<float>(expected[i])) << "rank " << i;
  }
}

TEST(LightGrid, RecordsCarryTheSignedRadiusClampedColourAndInverseSquare) {
  const PointLight lights[] = {{{1, 2, 3}, {0.5F, -2.0F, 4.0F}, 20, false}, {{5, 6, 7}, {1, 1, 1}, 0.5F, true}};
  const LightGrid grid = LightGrid::build(lights, kView);
  ASSERT_EQ(grid.lights.size(), 2U);
  EXPECT_EQ(grid.lights[0].pos_radius, (Vec4{1, 2, 3, -20}));
  EXPECT_EQ(grid.lights[0].color, (Vec4{0.5F, 0, 4, 1.0F / 400}));
  EXPECT_EQ(grid.lights[1].pos_radius, (Vec4{5, 6, 7, 0.5F}));
  EXPECT_EQ(grid.lights[1].color, (Vec4{1, 1, 1, 4}));
  // A radius too small for 1 / r² as a float keeps it finite.
  EXPECT_EQ(pack(light_at(0, 0, 1e-30F)).color[3], std::numeric_limits<float>::max());
}

// 256 lights of radius 1500 spread over the view: 32 x 32 cells of 128 would list each in up to 625
// cells, so the cell doubles until the lists fit, and no further.
TEST(LightGrid, LargeLightsDoubleTheCellUntilTheListsFit) {
  std::vector<PointLight> lights;
  for (int i = 0; i < 256; ++i) lights.push_back(light_at(static_cast<float>(i % 16) * 256, static_cast<float>(i / 16) * 256, 1500));
  const LightGrid grid = LightGrid::build(lights, kView);
  expect_well_formed(grid);
  const size_t entries = grid.grid.size() - grid.dims[0] * grid.dims[1];
  EXPECT_LE(entries, kMaxListEntries);
  // The cell is 128 doubled.
  const float doublings = std::log2(grid.cell / 128.0F);
  EXPECT_EQ(doublings, std::round(doublings));
  EXPECT_GE(doublings, 1.0F);
  // Half the cell would not have fitted: count its entries independently.
  const float half = grid.cell / 2;
  const auto cells = static_cast<int>(std::min(std::ceil(4096 / half), 32.0F));
  size_t finer = 0;
  for (const PointLight& light : lights) {
    const auto span = [&](float centre) {
      const int lo = std::clamp(static_cast<int>(std::floor((centre - light.radius) / half)), 0, cells - 1);
      const int hi = std::clamp(static_cast<int>(std::floor((centre + light.radius) / half)), 0, cells - 1);
      return static_cast<size_t>(hi - lo + 1);
    };
    finer += span(light.position.x) * span(light.position.z);
  }
  EXPECT_GT(finer, kMaxListEntries);
}

// Random light sets over random rectangles: the records and words fit the two buffers; every kept
// light is listed in exactly the cells its clamped footprint covers; and at random points of the
// grid, every kept light that reaches the point is listed in the point's cell as the shaders find it.
TEST(LightGrid, RandomLightSetsAreBinnedIntoTheCellsTheyReach) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0F, 1.0F);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const float x0 = -3000 + 6000 * unit(random);
    const float z0 = -3000 + 6000 * unit(random);
    const camera::GroundRect rect{x0, z0, x0 + 50 + 8000 * unit(random), z0 + 50 + 8000 * unit(random)};
    const int count = static_cast<int>(400 * unit(random) * unit(random));
    std::vector<PointLight> lights;
    for (int i = 0; i < count; ++i) {
      const float big = unit(random) < 0.1F ? 20.0F : 1.0F;
      lights.push_back({{rect.min_x - 1000 + (rect.max_x - rect.min_x + 2000) * unit(random), 0,
                         rect.min_z - 1000 + (rect.max_z - rect.min_z + 2000) * unit(random)},
                        {unit(random), unit(random) - 0.5F, unit(random)},
                        (5 + 300 * unit(random)) * big,
                        unit(random) < 0.5F});
    }
    const LightGrid grid = LightGrid::build(lights, rect);
    expect_well_formed(grid);
    if (grid.lights.empty()) continue;

    const uint32_t nx = grid.dims[0];
    const uint32_t nz = grid.dims[1];
    std::vector<std::set<uint32_t>> cells(static_cast<size_t>(nx) * nz);
    for (uint32_t z = 0; z < nz; ++z) {
      for (uint32_t x = 0; x < nx; ++x) {
        for (const uint32_t index : listed(grid, x, z)) cells[z * nx + x].insert(index);
      }
    }
    const auto clamped = [](double v, uint32_t n) {
      return static_cast<uint32_t>(std::clamp(std::floor(v), 0.0, static_cast<double>(n - 1)));
    };
    for (uint32_t index = 0; index < grid.lights.size(); ++index) {
      const Vec4& p = grid.lights[index].pos_radius;
      const double r = std::abs(p[3]);
      const uint32_t x_lo = clamped((p[0] - r - grid.origin.x) / grid.cell, nx);
      const uint32_t x_hi = clamped((p[0] + r - grid.origin.x) / grid.cell, nx);
      const uint32_t z_lo = clamped((p[2] - r - grid.origin.y) / grid.cell, nz);
      const uint32_t z_hi = clamped((p[2] + r - grid.origin.y) / grid.cell, nz);
      for (uint32_t z = 0; z < nz; ++z) {
        for (uint32_t x = 0; x < nx; ++x) {
          const bool inside = x >= x_lo && x <= x_hi && z >= z_lo && z <= z_hi;
          ASSERT_EQ(cells[z * nx + x].contains(index), inside) << "light " << index << " in cell " << x << ", " << z;
        }
      }
    }
    const float inverse_cell = grid.origin_field()[2];
    for (int sample = 0; sample < 200; ++sample) {
      const float px = grid.origin.x + static_cast<float>(nx) * grid.cell * unit(random);
      const float pz = grid.origin.y + static_cast<float>(nz) * grid.cell * unit(random);
      const float cx = std::floor((px - grid.origin.x) * inverse_cell);
      const float cz = std::floor((pz - grid.origin.y) * inverse_cell);
      if (cx < 0 || cz < 0 || cx >= static_cast<float>(nx) || cz >= static_cast<float>(nz)) continue;
      const auto& cell = cells[static_cast<size_t>(cz) * nx + static_cast<size_t>(cx)];
      for (uint32_t index = 0; index < grid.lights.size(); ++index) {
        const Vec4& p = grid.lights[index].pos_radius;
        const float dx = px - p[0];
        const float dz = pz - p[2];
        if (dx * dx + dz * dz < p[3] * p[3]) {
          ASSERT_TRUE(cell.contains(index)) << "light " << index;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zarn_render::lights
