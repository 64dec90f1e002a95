#include "zarn_render/model/remaster_kernels.hpp"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarn_render::model::remaster {
namespace {

using glm::vec3;

ColourGrid flat(std::size_t width, std::size_t height, vec3 colour) { return ColourGrid(width, height, colour); }

// A colour of lightness `l` and chroma `c` along +a.
vec3 lab(float l, float c = 0.0f) { return {l, c, 0.0f}; }

void expect_near(vec3 got, vec3 want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// Linear-light values of the sRGB decoding, computed here in double.
double decode(int v) {
  const double x = v / 255.0;
  return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

TEST(RemasterColour, OklabAgreesWithThePublishedVectorsAndInvertsItself) {
  struct Case {
    glm::dvec3 xyz;
    vec3 oklab;
  };
  for (const Case c : {Case{{0.950, 1.000, 1.089}, {1.000f, 0.000f, 0.000f}},
                       Case{{1.000, 0.000, 0.000}, {0.450f, 1.236f, -0.019f}},
                       Case{{0.000, 1.000, 0.000}, {0.922f, -0.671f, 0.263f}}}) {
    // XYZ (D65) to linear sRGB.
    const glm::dvec3 x = c.xyz;
    const vec3 rgb{3.2404542 * x.x - 1.5371385 * x.y - 0.4985314 * x.z,
                   -0.9692660 * x.x + 1.8760108 * x.y + 0.0415560 * x.z,
                   0.0556434 * x.x - 0.2040259 * x.y + 1.0572252 * x.z};
    SCOPED_TRACE(testing::Message() << x.x << " " << x.y << " " << x.z);
    expect_near(to_oklab(rgb), c.oklab, 1e-3f);
  }
  for (const vec3 rgb : {vec3{0.0f}, vec3{1.0f}, vec3{0.2f, 0.5f, 0.9f}, vec3{0.7f, 0.05f, 0.3f}, vec3{0.01f, 0.3f, 0.0f}}) {
    expect_near(from_oklab(to_oklab(rgb)), rgb, 1e-5f);
  }
  // The published vector of pure Z (0.153, -1.415, -0.449) has a negative long-wave cone response,
  // which this transform takes as zero: its lightness comes from the other two cones alone,
  // 0.7936 x cbrt(0.0361) - 0.0041 x cbrt(0.6336).
  const vec3 z{-0.4985314f, 0.0415560f, 1.0572252f};
  const vec3 pure_z = to_oklab(z);
  EXPECT_NEAR(pure_z.x, 0.259f, 1e-3f);
  EXPECT_FALSE(std::isnan(to_oklab({-1.0f, 0.0f, 0.0f}).x));
}

TEST(RemasterColour, LinearTableAndEncoding) {
  const LinearTable table = linear_table();
  for (const int v : {0, 10, 11, 128, 200, 255}) {
    EXPECT_NEAR(table[static_cast<std::size_t>(v)], decode(v), 1e-7) << v;
  }
  const std::vector<std::uint8_t> bytes = to_srgb8(std::vector<glm::vec4>{{0.5f, 0.0f, 1.0f, 0.5f}, {2.0f, -1.0f, 0.002f, 1.0f}});
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{188, 0, 255, 128, 255, 0, 7, 255}));  // 0.002 x 12.92 x 255 = 6.6
  const std::vector<std::uint8_t> finish = pack_surface(std::vector<glm::vec4>{{-1.0f, 1.0f, 0.5f, 1.5f}, {0, 0, -0.2f, 0}});
  EXPECT_EQ(finish, (std::vector<std::uint8_t>{0, 255, 128, 255, 128, 128, 0, 0}));
  const std::vector<vec3> sprite = sprite_to_oklab(std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0, 0, 255, 9}, table);
  ASSERT_EQ(sprite.size(), 2u);  // a trailing partial pixel is not a pixel
  expect_near(sprite[0], {1.0f, 0.0f, 0.0f}, 1e-4f);
  expect_near(sprite[1], {0.0f, 0.0f, 0.0f}, 1e-6f);
}

TEST(RemasterColour, PaletteColourExposesCapsAndCompressesHighlights) {
  Palette palette;
  palette.colours[1] = {255, 255, 255};
  palette.colours[2] = {128, 64, 0};
  Grid<std::uint8_t> indices(2, 1);
  indices.cells = {1, 2};
  const LinearTable table = linear_table();
  const ColourGrid plain = palette_colour(indices, palette, table, 2.0f, false);
  expect_near(plain(0, 0), vec3{1.0f}, 0.0f);  // capped at 1
  expect_near(plain(1, 0), vec3{std::min(2.0 * decode(128), 1.0), 2.0 * decode(64), 0.0}, 1e-6f);
  const ColourGrid compressed = palette_colour(indices, palette, table, 1.0f, true);
  expect_near(compressed(0, 0), vec3{0.71f}, 1e-6f);
  // Below luminance 0.5 nothing is compressed.
  expect_near(compressed(1, 0), palette_colour(indices, palette, table, 1.0f, false)(1, 0), 0.0f);
}

TEST(RemasterColour, BoxDownAveragesOverlappingBlocks) {
  ColourGrid source(200, 100);
  for (std::size_t y = 0; y < 100; ++y) {
    for (std::size_t x = 0; x < 200; ++x) {
      source(x, y) = {static_cast<float>(x), static_cast<float>(y), 1.0f};
    }
  }
  const ColourGrid down = box_down(source);
  ASSERT_EQ(down.width, 128u);
  ASSERT_EQ(down.height, 128u);
  EXPECT_FLOAT_EQ(down(0, 0).x, 0.5f);  // columns [0, 2)
  EXPECT_FLOAT_EQ(down(1, 0).x, 2.0f);  // columns [1, 4)
  EXPECT_FLOAT_EQ(down(1, 0).y, 0.0f);  // row [0, 1)
  EXPECT_FLOAT_EQ(down(127, 127).x, 198.5f);  // columns [198, 200)
  EXPECT_FLOAT_EQ(down(127, 127).y, 99.0f);
  EXPECT_FLOAT_EQ(down(5, 5).z, 1.0f);
}

// ---- Cleanup ----

using Kernel = std::function<ColourGrid(const ColourGrid&)>;

ColourGrid bilateral_alone(const ColourGrid& grid) { return bilateral(grid, tone_tolerance(grid)); }

TEST(RemasterCleanup, AFlatPictureIsUnchangedByEveryCleaningKernel) {
  const ColourGrid picture = flat(7, 5, {0.6f, 0.04f, -0.03f});
  const std::vector<std::pair<std::string, Kernel>> kernels{
      {"chroma_fill", chroma_fill}, {"lone_pixels", lone_pixels}, {"soften_spikes", soften_spikes},
      {"bilateral", bilateral_alone}};
  for (const auto& [name, kernel] : kernels) {
    EXPECT_EQ(kernel(picture), picture) << name;
  }
  const ColourGrid ramp_free = deband_smooth(picture, deband_weight(deband_masks(picture)));
  EXPECT_EQ(ramp_free, picture);
}

TEST(RemasterCleanup, ChromaFillColoursAGreySpeckUnlessTheCornerRepeatsIt) {
  const vec3 field{0.6f, 0.2f, 0.0f};
  struct Case {
    std::size_t x;
    std::size_t y;
    vec3 want;
  };
  // At the corner three of the clamped neighbours are the speck itself, so it has company.
  for (const Case c : {Case{2, 2, {0.6f, 0.2f, 0.0f}}, Case{0, 0, {0.6f, 0.0f, 0.0f}}}) {
    ColourGrid picture = flat(5, 5, field);
    picture(c.x, c.y) = {0.6f, 0.0f, 0.0f};
    expect_near(chroma_fill(picture)(c.x, c.y), c.want, 0.0f);
  }
  // A speck of another lightness keeps its colour.
  ColourGrid darker = flat(5, 5, field);
  darker(2, 2) = {0.4f, 0.0f, 0.0f};
  expect_near(chroma_fill(darker)(2, 2), {0.4f, 0.0f, 0.0f}, 0.0f);
}

TEST(RemasterCleanup, LonePixelsReplacesANearSpeckAndKeepsAFarOne) {
  const vec3 field = lab(0.6f, 0.05f);
  struct Case {
    float darker;
    vec3 want;
  };
  for (const Case c : {Case{0.1f, field}, Case{0.2f, lab(0.4f, 0.05f)}}) {
    ColourGrid picture = flat(5, 5, field);
    picture(2, 2) = lab(0.6f - c.darker, 0.05f);
    expect_near(lone_pixels(picture)(2, 2), c.want, 1e-6f);
  }
}

TEST(RemasterCleanup, SoftenSpikesPullsASpikeAndKeepsALine) {
  const vec3 field = lab(0.5f);
  ColourGrid spike = flat(5, 5, field);
  spike(2, 2) = lab(0.56f);
  expect_near(soften_spikes(spike)(2, 2), (2.0f * lab(0.56f) + 4.0f * field) / 6.0f, 1e-6f);

  // Through a line, the neighbours along it equal the pixel: neither run holds, horizontally or
  // vertically.
  for (const bool rows : {true, false}) {
    ColourGrid line = flat(5, 5, field);
    for (std::size_t k = 0; k < 5; ++k) {
      (rows ? line(k, 2) : line(2, k)) = lab(0.8f);
    }
    EXPECT_EQ(soften_spikes(line), line) << rows;
  }

  // A pixel standing out across a horizontal run only, its column continuing above and below with
  // colours of their own: (2C + L + R) / 4.
  ColourGrid run = flat(5, 5, field);
  run(2, 1) = lab(0.7f);
  run(2, 3) = lab(0.9f);
  run(2, 2) = lab(0.6f);
  expect_near(soften_spikes(run)(2, 2), (2.0f * lab(0.6f) + 2.0f * field) / 4.0f, 1e-6f);
}

TEST(RemasterCleanup, ToneToleranceAndBilateral) {
  EXPECT_FLOAT_EQ(tone_tolerance(flat(3, 3, lab(0.5f)))(1, 1), 0.06f);
  EXPECT_FLOAT_EQ(tone_tolerance(flat(3, 3, lab(0.5f, 0.2f)))(1, 1), 0.032f);

  // A small step in lightness is smoothed; across a large one the far side weighs nearly nothing.
  const auto after = [](float step) {
    ColourGrid picture = flat(4, 3, lab(0.5f));
    for (std::size_t y = 0; y < 3; ++y) {
      picture(2, y) = picture(3, y) = lab(0.5f + step);
    }
    return bilateral(picture, tone_tolerance(picture))(1, 1).x;
  };
  EXPECT_GT(after(0.02f), 0.5015f);
  EXPECT_LT(after(0.3f), 0.5f + 1e-6f);
}

ColourGrid lightness_run(std::size_t width, const std::function<float(std::size_t)>& l, float chroma = 0.0f) {
  ColourGrid picture(width, 9);
  for (std::size_t y = 0; y < 9; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      picture(x, y) = lab(l(x), chroma);
    }
  }
  return picture;
}

TEST(RemasterDeband, SmoothRampsAndSteps) {
  struct Case {
    std::string name;
    std::function<float(std::size_t)> l;
    DebandTest across;
  };
  const std::vector<Case> cases{
      {"ramp of 0.01", [](std::size_t x) { return 0.3f + 0.01f * static_cast<float>(x); }, {true, true}},
      {"steps of 0.08", [](std::size_t x) { return 0.1f + 0.08f * static_cast<float>(x); }, {false, false}},
      {"flat", [](std::size_t) { return 0.5f; }, {true, false}},
      {"a step back", [](std::size_t x) { return x == 5 ? 0.335f : 0.3f + 0.01f * static_cast<float>(x); }, {false, false}},
      {"a jump", [](std::size_t x) { return x < 5 ? 0.3f : 0.4f; }, {false, false}},
  };
  for (const Case& c : cases) {
    const ColourGrid picture = lightness_run(9, c.l);
    EXPECT_EQ(deband(picture, 4, 4, 1, 0), c.across) << c.name;
    EXPECT_EQ(deband(picture, 4, 4, 0, 1), (DebandTest{true, false})) << c.name;  // columns are flat
  }
}

TEST(RemasterDeband, MasksWeightsAndSmoothing) {
  const auto ramp = [](std::size_t x) { return 0.3f + 0.01f * static_cast<float>(x); };
  ColourGrid picture = lightness_run(12, ramp);
  picture(6, 4) = {ramp(6), 0.06f, 0.0f};  // too colourful to be flat
  const DebandMasks masks = deband_masks(picture);
  EXPECT_EQ(masks.flat(6, 4), 0);
  EXPECT_EQ(masks.ramp(6, 4), 0);
  EXPECT_EQ(masks.flat(5, 4), 1);
  EXPECT_EQ(masks.ramp(5, 4), 1);

  const Grid<float> weight = deband_weight(masks);
  EXPECT_EQ(weight(6, 4), 0.0f);
  EXPECT_EQ(weight(5, 4), 1.0f);
  const ColourGrid smoothed = deband_smooth(picture, weight);
  EXPECT_EQ(smoothed(6, 4), picture(6, 4));
  vec3 mean{0.0f};
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      mean += picture.at(5 + dx, 4 + dy);
    }
  }
  expect_near(smoothed(5, 4), mean / 25.0f, 1e-6f);

  // No ramp anywhere: every weight is 0.
  const Grid<float> none = deband_weight(deband_masks(flat(6, 6, lab(0.5f))));
  EXPECT_TRUE(std::ranges::all_of(none.cells, [](float w) { return w == 0.0f; }));
}

// ---- Resampling ----

TEST(RemasterResample, TensorOfAnEdgeAndItsBlur) {
  ColourGrid edge = flat(4, 4, lab(0.2f));
  for (std::size_t y = 0; y < 4; ++y) {
    edge(2, y) = edge(3, y) = lab(0.6f);
  }
  const TensorGrid tensor = structure_tensor(edge);
  // At column 1 the Sobel x gradient is (0.4 + 0.8 + 0.4) = 1.6 in L; no y gradient.
  EXPECT_FLOAT_EQ(tensor(1, 1).xx, 1.6f * 1.6f);
  EXPECT_FLOAT_EQ(tensor(1, 1).xy, 0.0f);
  EXPECT_FLOAT_EQ(tensor(1, 1).yy, 0.0f);
  EXPECT_EQ(tensor(0, 1), Tensor{});

  TensorGrid dot(5, 5);
  dot(2, 2) = {16.0f, 16.0f, 16.0f};
  const TensorGrid blurred = tensor_blur(tensor_blur(dot, 1, 0), 0, 1);
  EXPECT_FLOAT_EQ(blurred(2, 2).xx, 4.0f);
  EXPECT_FLOAT_EQ(blurred(1, 2).xy, 2.0f);
  EXPECT_FLOAT_EQ(blurred(2, 3).yy, 2.0f);
  EXPECT_FLOAT_EQ(blurred(1, 1).xx, 1.0f);
  EXPECT_FLOAT_EQ(blurred(0, 2).xx, 0.0f);
}

TEST(RemasterResample, BicubicHitsCellsAndFollowsALinearRamp) {
  ColourGrid ramp(6, 1);
  for (std::size_t x = 0; x < 6; ++x) {
    ramp(x, 0) = lab(0.1f * static_cast<float>(x));
  }
  EXPECT_FLOAT_EQ(bicubic(ramp, 2.0f, 0.0f).x, 0.2f);
  EXPECT_NEAR(bicubic(ramp, 2.25f, 0.3f).x, 0.225f, 1e-6f);  // Catmull-Rom reproduces a straight line
  EXPECT_FLOAT_EQ(bicubic(ramp, -3.0f, 0.0f).x, 0.0f);      // clamped
  expect_near(bicubic(flat(3, 3, {0.3f, 0.1f, -0.2f}), 1.4f, 0.7f), {0.3f, 0.1f, -0.2f}, 0.0f);
}

TEST(RemasterResample, TexelsArePulledToTheNearestSourceColourUnlessDebanded) {
  // 8 x 8 blocks of two colours far apart, enlarged to 128.
  const vec3 dark = lab(0.3f, 0.02f);
  const vec3 light = lab(0.5f, -0.02f);
  ColourGrid source(64, 64);
  for (std::size_t y = 0; y < 64; ++y) {
    for (std::size_t x = 0; x < 64; ++x) {
      source(x, y) = (x / 8 + y / 8) % 2 == 0 ? dark : light;
    }
  }
  const TensorGrid tensor(64, 64);
  const ColourGrid pulled = resample(source, tensor, Grid<float>(64, 64, 0.0f), 128);
  const vec3 dark_linear = oklab_to_clamped_linear(dark);
  const vec3 light_linear = oklab_to_clamped_linear(light);
  EXPECT_TRUE(std::ranges::all_of(pulled.cells, [&](vec3 c) { return c == dark_linear || c == light_linear; }));
  EXPECT_EQ(pulled(0, 0), dark_linear);
  EXPECT_EQ(pulled(16, 0), light_linear);

  // Where the deband weight is set, the smooth sample is kept: texels next to a block edge blend.
  const ColourGrid kept = resample(source, tensor, Grid<float>(64, 64, 1.0f), 128);
  EXPECT_FALSE(std::ranges::all_of(kept.cells, [&](vec3 c) { return c == dark_linear || c == light_linear; }));
}

TEST(RemasterResample, AlongEdgesSmoothsOnlyWhereTheTensorShowsAnEdge) {
  ColourGrid noisy(8, 8);
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) {
      noisy(x, y) = lab(x < 4 ? 0.2f : 0.8f + 0.05f * static_cast<float>(y % 2));
    }
  }
  EXPECT_EQ(along_edges(noisy, TensorGrid(8, 8), 5.0f, 3.0f), noisy(5, 3));
  // A strong vertical edge (gradient along x): the sample is averaged along y.
  const TensorGrid edge(8, 8, Tensor{4.0f, 0.0f, 0.0f});
  const vec3 along = along_edges(noisy, edge, 5.0f, 3.0f);
  EXPECT_LT(along.x, noisy(5, 3).x);
  EXPECT_GT(along.x, 0.8f);
}

// ---- Grading ----

TEST(RemasterGrading, GaussianRadiusAndWeights) {
  EXPECT_EQ(gaussian_radius(128.0f / 24.0f), 14);
  EXPECT_EQ(gaussian_radius(5.3333335f), 14);
  EXPECT_EQ(gaussian_radius(0.2f), 1);

  constexpr std::size_t kSide = 9;
  std::vector<float> impulse(kSide * kSide, 0.0f);
  impulse[4 + kSide * 4] = 1.0f;
  const float sigma = 1.0f;
  const std::vector<float> blurred = gaussian(impulse, kSide, sigma);
  double total = 0.0;
  for (int i = -3; i <= 3; ++i) {
    total += std::exp(-i * i / 2.0);
  }
  const double w0 = 1.0 / total;
  const double w1 = std::exp(-0.5) / total;
  EXPECT_NEAR(blurred[4 + kSide * 4], w0 * w0, 1e-6);
  EXPECT_NEAR(blurred[5 + kSide * 3], w1 * w1, 1e-6);
  EXPECT_NEAR(blurred[8 + kSide * 8], 0.0, 1e-9);  // beyond the radius of 3
  // A flat plane stays flat; a grid of the wrong size comes back as it was.
  for (const float v : gaussian(std::vector<float>(16, 0.3f), 4, 5.0f)) {
    EXPECT_NEAR(v, 0.3f, 1e-6f);
  }
  EXPECT_EQ(gaussian(std::vector<float>{1, 2, 3}, 2, 1.0f), (std::vector<float>{1, 2, 3}));
}

TEST(RemasterGrading, CoolCastStrength) {
  struct Case {
    std::string name;
    vec3 colour;
    float strength;
  };
  for (const Case& c : {Case{"warm", {0.5f, 0.0f, 0.01f}, 0.0f}, Case{"neutral", {0.5f, 0.0f, 0.0f}, 0.0f},
                        Case{"cool grey", {0.5f, 0.0f, -0.012f}, 1.0f},
                        Case{"colourful blue", {0.5f, 0.0f, -0.07f}, 0.0f},
                        Case{"half cool", {0.5f, 0.0f, -0.006f}, 0.5f}}) {
    EXPECT_NEAR(cool_strength(flat(4, 4, c.colour)), c.strength, 1e-6f) << c.name;
  }
}

TEST(RemasterGrading, CalmBlueDimsBrightPatchesAndTakesOutBlue) {
  const ColourGrid picture = flat(2, 1, {0.6f, 0.0f, -0.02f});
  // Strength 0 changes nothing but the trip back to linear.
  const ColourGrid none = calm_blue(picture, std::vector<float>{0.6f, 0.6f}, 0.5f, 0.0f);
  expect_near(none(0, 0), oklab_to_clamped_linear(picture(0, 0)), 0.0f);
  const ColourGrid calmed = calm_blue(picture, std::vector<float>{0.7f, 0.4f}, 0.5f, 1.0f);
  // t = 1, u = smoothstep(0.1 / 0.12); m = 1 - (0.25 + 0.4 u).
  const float m = 1.0f - (0.25f + 0.4f * smoothstep(0.1f / 0.12f));
  expect_near(to_oklab(calmed(0, 0)), {0.6f - 0.5f * 0.2f, 0.0f, -0.02f * m}, 1e-5f);
  expect_near(to_oklab(calmed(1, 0)), {0.6f, 0.0f, -0.02f * m}, 1e-5f);
}

TEST(RemasterGrading, FlattenMottleKeepsAFlatColourAndDampsBlotches) {
  const ColourGrid plain = flat(32, 32, {0.5f, 0.03f, 0.02f});
  const ColourGrid same = flatten_mottle(plain, band_split(plain));
  expect_near(same(10, 10), oklab_to_clamped_linear(plain(10, 10)), 1e-6f);
  // A channel without planes counts as 0: the colour passes through.
  expect_near(flatten_mottle(plain, Bands{})(3, 3), oklab_to_clamped_linear(plain(3, 3)), 1e-6f);

  // Blotches of 8 texels: lightness moves towards the coarse blur.
  ColourGrid blotchy(32, 32);
  for (std::size_t y = 0; y < 32; ++y) {
    for (std::size_t x = 0; x < 32; ++x) {
      blotchy(x, y) = lab((x / 8 + y / 8) % 2 == 0 ? 0.4f : 0.6f);
    }
  }
  const float before = blotchy(4, 4).x;
  const float after = to_oklab(flatten_mottle(blotchy, band_split(blotchy))(4, 4)).x;
  EXPECT_GT(after, before + 0.015f);
  EXPECT_LT(after, 0.5f);
}

// ---- Surface maps ----

TEST(RemasterSurface, NormalsRoughnessAndCavities) {
  struct Case {
    float roughness;
    float want;
  };
  for (const Case c : {Case{0.01f, 0.05f}, Case{0.5f, 0.5f}, Case{1.7f, 1.0f}}) {
    const Grid<glm::vec4> finish = surface_texels(Grid<float>(5, 5, 0.4f), 3.0f, c.roughness, 0.3f);
    EXPECT_EQ(finish(2, 2), (glm::vec4{0.0f, 0.0f, c.want, 0.3f})) << c.roughness;
  }
  Grid<float> slope(5, 5);
  for (std::size_t y = 0; y < 5; ++y) {
    for (std::size_t x = 0; x < 5; ++x) {
      slope(x, y) = 0.1f * static_cast<float>(x);
    }
  }
  const glm::vec4 lit = surface_texels(slope, 3.0f, 0.5f, 0.0f)(2, 2);
  const float dx = 0.2f * 3.0f;
  EXPECT_NEAR(lit.x, -dx / std::sqrt(dx * dx + 1.0f), 1e-6f);
  EXPECT_FLOAT_EQ(lit.y, 0.0f);
  EXPECT_EQ(surface_texels(slope, 0.0f, 0.5f, 0.0f)(2, 2).x, 0.0f);

  Grid<float> hollow(5, 5, 0.5f);
  hollow(2, 2) = 0.45f;
  EXPECT_FLOAT_EQ(surface_texels(hollow, 3.0f, 0.5f, 0.0f)(2, 2).z, 0.5f + 1.5f * 0.05f);
  hollow(2, 2) = 0.0f;  // cavity capped at 0.1
  EXPECT_FLOAT_EQ(surface_texels(hollow, 3.0f, 0.5f, 0.0f)(2, 2).z, 0.65f);
}

TEST(RemasterSurface, LightnessAndBinomial) {
  Grid<glm::vec4> colours(2, 1);
  colours.cells = {{1.0f, 1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
  const Grid<float> l = lightness(colours);
  EXPECT_NEAR(l(0, 0), 1.0f, 1e-4f);
  EXPECT_NEAR(l(1, 0), 0.0f, 1e-6f);

  Grid<float> spot(3, 3, 0.0f);
  spot(1, 1) = 1.0f;
  const Grid<float> blurred = binomial3(spot);
  EXPECT_FLOAT_EQ(blurred(1, 1), 0.25f);
  EXPECT_FLOAT_EQ(blurred(0, 1), 0.125f);
  EXPECT_FLOAT_EQ(blurred(0, 0), 0.0625f);
}

}  // namespace
}  // namespace zarn_render::model::remaster
