#include "zarn_render/glb.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_render/testing/glb_writer.hpp"
#include "zarn_render/testing/gltf_validator.hpp"

extern char** environ;

namespace {

using nlohmann::json;
using zarn_base::Bytes;
using zarn_render::glb::Glb;
using zarn_render::glb::GlbError;
using zarn_render::glb::Mat4;
using zarn_render::testing::GlbChunk;
using zarn_render::testing::GlbWriter;
using zarn_render::testing::glb_container;
using zarn_render::testing::kGlbBinChunk;
using zarn_render::testing::kGlbJsonChunk;

constexpr std::uint32_t kVertexTarget = 34962;
constexpr float kTolerance = 1e-6f;

Bytes text_bytes(std::string_view text) { return zarn_base::to_bytes(text); }

// A container of one JSON chunk (the document as written) and, when given, one BIN chunk.
Bytes file_of(const json& document, std::optional<Bytes> bin = std::nullopt) {
  std::vector<GlbChunk> chunks = {{kGlbJsonChunk, text_bytes(document.dump())}};
  if (bin) {
    chunks.push_back({kGlbBinChunk, *bin});
  }
  return glb_container(chunks);
}

Bytes repeated(std::size_t size, std::uint8_t value) { return Bytes(size, std::byte{value}); }

Glb parsed(const Bytes& file) {
  auto glb = Glb::parse(file);
  EXPECT_TRUE(glb) << glb.error();
  return *std::move(glb);
}

void expect_matrix_near(const Mat4& actual, const Mat4& expected) {
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "element " << i << " (column " << i / 4 << ", row " << i % 4 << ")";
  }
}

Mat4 translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// --- Broken files and accessors: every message ---------------------------------------------------

enum class Step { Parse, ReadVec, ReadIndices, Walk };

struct BrokenCase {
  std::string name;
  Bytes file;
  Step step;
  std::string message;
};

// One accessor 0 of `accessor` over view 0 of `view`, with a BIN chunk of `bin_bytes` zero bytes.
Bytes accessor_file(const json& accessor, const json& view, std::size_t bin_bytes) {
  return file_of({{"accessors", {accessor}}, {"bufferViews", {view}}}, repeated(bin_bytes, 0));
}

std::vector<BrokenCase> broken_cases() {
  const std::string not_glb = "GLB: not glTF 2.0 binary";
  const std::string cut_short = "GLB: cut short";
  const std::string no_json = "GLB: no JSON";
  const std::string past_end = "GLB: a chunk runs past the end";
  const std::string no_view = "GLB: an accessor without a buffer view";
  const std::string view_past = "GLB: a buffer view runs past the binary chunk";
  const std::string accessor_past = "GLB: an accessor runs past its buffer";
  const std::string indices_past = "GLB: indices run past their buffer";
  const std::string unknown_type = "GLB: an unknown component type";
  const auto header_only = glb_container({});
  auto another_magic = file_of(json::object());
  another_magic[3] = std::byte{'f'};
  const auto valid = file_of(json::object());
  const Bytes seven(valid.begin(), valid.begin() + 7);
  const auto version1 = glb_container(std::vector<GlbChunk>{{kGlbJsonChunk, text_bytes("{}")}}, 1);
  auto nineteen = glb_container(std::vector<GlbChunk>{{kGlbJsonChunk, {}}});
  nineteen.pop_back();
  auto long_json = glb_container(std::vector<GlbChunk>{{kGlbJsonChunk, text_bytes("{}  ")}});
  long_json.pop_back();  // the chunk says 4 bytes, 3 are left
  auto huge_chunk = glb_container(std::vector<GlbChunk>{{kGlbJsonChunk, text_bytes("{}  ")}});
  huge_chunk[12] = huge_chunk[13] = huge_chunk[14] = huge_chunk[15] = std::byte{0xFF};
  const auto bin_only = glb_container(std::vector<GlbChunk>{{kGlbBinChunk, repeated(8, 0)}});
  const auto bad_json = glb_container(std::vector<GlbChunk>{{kGlbJsonChunk, text_bytes("{\"nodes\": [}")}});
  const auto json_then_junk = glb_container(std::vector<GlbChunk>{{kGlbJsonChunk, text_bytes("{} x")}});

  const json floats = {{"bufferView", 0}, {"componentType", 5126}, {"count", 2}};
  const json eight_bytes = {{"byteLength", 8}};
  const auto u64_max = std::numeric_limits<std::uint64_t>::max();
  const auto cycle = file_of({{"scenes", {{{"nodes", {0}}}}}, {"nodes", {{{"children", {1}}}, {{"children", {2}}}, {{"children", {0}}}}}});
  const auto self_child = file_of({{"scenes", {{{"nodes", {0}}}}}, {"nodes", {{{"children", {0}}}}}});
  // Twenty levels of a node listing the next one twice: 2^20 paths to the last.
  json doubling = json::array();
  for (int level = 0; level < 20; ++level) {
    doubling.push_back({{"children", {level + 1, level + 1}}});
  }
  doubling.push_back(json::object());
  const auto shared_subtrees = file_of({{"scenes", {{{"nodes", {0}}}}}, {"nodes", doubling}});

  return {
      {"3 bytes", text_bytes("glT"), Step::Parse, not_glb},
      {"another magic", another_magic, Step::Parse, not_glb},
      {"only the magic", text_bytes("glTF"), Step::Parse, cut_short},
      {"7 bytes", seven, Step::Parse, cut_short},
      {"version 1", version1, Step::Parse, not_glb},
      {"header without chunks", header_only, Step::Parse, no_json},
      {"19 bytes", nineteen, Step::Parse, no_json},
      {"only a BIN chunk", bin_only, Step::Parse, no_json},
      {"a chunk one byte longer than the file", long_json, Step::Parse, past_end},
      {"a chunk of 4 GiB", huge_chunk, Step::Parse, past_end},
      {"JSON syntax error", bad_json, Step::Parse, "GLB: JSON"},
      {"JSON followed by more than spaces", json_then_junk, Step::Parse, "GLB: JSON"},

      {"no bufferView", accessor_file({{"count", 1}}, eight_bytes, 8), Step::ReadVec, no_view},
      {"bufferView written as 0.0", accessor_file({{"bufferView", 0.0}, {"count", 1}}, eight_bytes, 8), Step::ReadVec,
       no_view},
      {"indices without bufferView", accessor_file({{"count", 1}}, eight_bytes, 8), Step::ReadIndices, no_view},
      {"view longer than BIN", accessor_file(floats, eight_bytes, 4), Step::ReadVec, view_past},
      {"view after BIN", accessor_file(floats, {{"byteOffset", 8}, {"byteLength", 8}}, 8), Step::ReadVec, view_past},
      {"accessor offset after view end", accessor_file({{"bufferView", 0}, {"byteOffset", 12}, {"count", 1}}, eight_bytes, 16),
       Step::ReadVec, view_past},
      {"view offset that wraps", accessor_file(floats, {{"byteOffset", u64_max}, {"byteLength", 9}}, 8), Step::ReadVec,
       view_past},
      {"accessor offset that wraps", accessor_file({{"bufferView", 0}, {"byteOffset", u64_max}, {"count", 1}},
                                                  {{"byteOffset", 1}, {"byteLength", 7}}, 8),
       Step::ReadIndices, view_past},
      {"view of a file without BIN", file_of({{"accessors", {floats}}, {"bufferViews", {eight_bytes}}}), Step::ReadVec,
       view_past},
      {"empty view of a file without BIN", file_of({{"accessors", {floats}}, {"bufferViews", {json::object()}}}),
       Step::ReadVec, accessor_past},
      {"one float too many", accessor_file({{"bufferView", 0}, {"count", 3}}, eight_bytes, 8), Step::ReadVec, accessor_past},
      {"offset moves the last float out", accessor_file({{"bufferView", 0}, {"byteOffset", 4}, {"count", 2}}, eight_bytes, 8),
       Step::ReadVec, accessor_past},
      {"stride moves the last element out",
       accessor_file(floats, {{"byteLength", 8}, {"byteStride", 5}}, 8), Step::ReadVec, accessor_past},
      {"count of 2^62", accessor_file({{"bufferView", 0}, {"count", std::uint64_t{1} << 62}}, eight_bytes, 8),
       Step::ReadVec, accessor_past},
      {"stride of 2^63", accessor_file(floats, {{"byteLength", 8}, {"byteStride", std::uint64_t{1} << 63}}, 8),
       Step::ReadVec, accessor_past},
      {"stride 0 is packed, not one element repeated",
       accessor_file({{"bufferView", 0}, {"count", std::uint64_t{1} << 40}}, {{"byteLength", 8}, {"byteStride", 0}}, 8),
       Step::ReadVec, accessor_past},
      {"component type 5124", accessor_file({{"bufferView", 0}, {"componentType", 5124}, {"count", 1}}, eight_bytes, 8),
       Step::ReadVec, unknown_type},
      {"one index too many", accessor_file({{"bufferView", 0}, {"componentType", 5123}, {"count", 5}}, eight_bytes, 8),
       Step::ReadIndices, indices_past},
      {"32-bit indices by default", accessor_file({{"bufferView", 0}, {"count", 3}}, eight_bytes, 8), Step::ReadIndices,
       indices_past},
      {"index count of 2^63", accessor_file({{"bufferView", 0}, {"componentType", 5121}, {"count", std::uint64_t{1} << 63}},
                                            eight_bytes, 8),
       Step::ReadIndices, indices_past},
      {"float indices", accessor_file({{"bufferView", 0}, {"componentType", 5126}, {"count", 1}}, eight_bytes, 8),
       Step::ReadIndices, unknown_type},
      {"signed byte indices", accessor_file({{"bufferView", 0}, {"componentType", 5120}, {"count", 1}}, eight_bytes, 8),
       Step::ReadIndices, unknown_type},
      {"node cycle", cycle, Step::Walk, "GLB: a node is among its own descendants"},
      {"node its own child", self_child, Step::Walk, "GLB: a node is among its own descendants"},
      {"shared subtrees listing 2^20 nodes", shared_subtrees, Step::Walk, "GLB: the node trees list too many nodes"},
  };
}

TEST(Glb, RefusesBrokenFilesAndAccessorsWithTheirMessage) {
  for (const auto& c : broken_cases()) {
    SCOPED_TRACE(c.name);
    const auto glb = Glb::parse(c.file);
    if (c.step == Step::Parse) {
      ASSERT_FALSE(glb);
      EXPECT_EQ(glb.error().message(), c.message);
      continue;
    }
    ASSERT_TRUE(glb) << glb.error();
    std::optional<GlbError> error;
    if (c.step == Step::ReadVec) {
      const auto values = glb->read_vec(0, 1);
      ASSERT_FALSE(values) << values->size() << " values";
      error = values.error();
    } else if (c.step == Step::ReadIndices) {
      const auto indices = glb->read_indices(0);
      ASSERT_FALSE(indices) << indices->size() << " indices";
      error = indices.error();
    } else {
      const auto walked = glb->walk();
      ASSERT_FALSE(walked) << walked->size() << " nodes";
      error = walked.error();
    }
    EXPECT_EQ(error->message(), c.message);
    EXPECT_EQ(error->to_string(), c.message);
  }
}

TEST(Glb, JsonErrorCarriesTheReadersText) {
  const auto glb = Glb::parse(glb_container(std::vector<GlbChunk>{{kGlbJsonChunk, text_bytes("{\"a\": tru}")}}));
  ASSERT_FALSE(glb);
  EXPECT_EQ(glb.error().kind(), GlbError::Kind::Json);
  EXPECT_NE(glb.error().cause().find("parse error"), std::string::npos) << glb.error().cause();
  EXPECT_EQ(glb.error().to_string(), "GLB: JSON: " + glb.error().cause());
}

// --- Chunks ------------------------------------------------------------------------------------

TEST(Glb, TakesTheLastJsonAndBinChunksAndBorrowsTheBinBytes) {
  const Bytes first_bin = repeated(4, 1);
  const Bytes second_bin = repeated(8, 2);
  const std::vector<GlbChunk> chunks = {
      {kGlbJsonChunk, text_bytes(R"({"which": "first"})")},
      {kGlbBinChunk, first_bin},
      {0x12345678, text_bytes("skipped")},  // unknown type, odd length: the next chunk follows unpadded
      {kGlbJsonChunk, text_bytes("{\"which\": \"second\"}  \n\t\r ")},  // padding spaces are allowed
      {kGlbBinChunk, second_bin},
  };
  auto file = glb_container(chunks, 2, 7);  // a wrong total length is not read
  file.insert(file.end(), 7, std::byte{0xEE});  // fewer than a chunk header's bytes at the end are ignored
  const auto glb = parsed(file);
  EXPECT_EQ(glb.json()["which"], "second");
  ASSERT_EQ(glb.bin().size(), second_bin.size());
  EXPECT_EQ(glb.bin().data(), file.data() + file.size() - 7 - second_bin.size()) << "the BIN chunk must not be copied";

  const auto json_only = parsed(file_of({{"asset", {{"version", "2.0"}}}}));
  EXPECT_TRUE(json_only.bin().empty());
}

// --- Nodes -------------------------------------------------------------------------------------

// Scene 1 of two: root 0 (moved by 10 along x) with children [2, 1]; node 1 scaled by 2 with child
// 3 (moved by 1 along x); node 4 (a "matrix" moving by 5 along y) as a second root.
Bytes node_tree_file() {
  GlbWriter writer;
  writer.add("nodes", {{"name", "root"}, {"translation", {10, 0, 0}}, {"children", {2, 1}}});
  writer.add("nodes", {{"name", "scaled"}, {"scale", {2, 2, 2}}, {"children", {3}}});
  writer.add("nodes", {{"name", "plain"}});
  writer.add("nodes", {{"name", "leaf"}, {"translation", {1, 0, 0}}});
  writer.add("nodes", {{"name", "second root"}, {"matrix", translation(0, 5, 0)}});
  writer.add("scenes", {{"nodes", {4}}});
  writer.add("scenes", {{"nodes", {0, 4}}});
  writer.json()["scene"] = 1;
  return writer.finish();
}

std::vector<std::uint64_t> walked_indices(const std::vector<zarn_render::glb::WalkedNode>& walked) {
  std::vector<std::uint64_t> indices;
  for (const auto& node : walked) {
    indices.push_back(node.node);
  }
  return indices;
}

TEST(GlbWalk, VisitsPreOrderInListedOrderWithParentTimesChild) {
  const auto file = node_tree_file();
  const auto glb = parsed(file);
  EXPECT_EQ(glb.roots(), (std::vector<std::uint64_t>{0, 4}));
  const auto walked = glb.walk().value();
  ASSERT_EQ(walked_indices(walked), (std::vector<std::uint64_t>{0, 2, 1, 3, 4}));
  expect_matrix_near(walked[1].world, translation(10, 0, 0));
  // root x scaled x leaf: the leaf's move is scaled, then the root's added (12, not 21 or 11).
  expect_matrix_near(walked[3].world, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 12, 0, 0, 1});
  expect_matrix_near(walked[4].world, translation(0, 5, 0));
}

TEST(GlbWalk, TakesTheDefaultsOfItsLookups) {
  struct Case {
    std::string name;
    json document;
    std::vector<std::uint64_t> roots;
    std::vector<std::uint64_t> walked;
  };
  const json two_nodes = {{{"children", {1, 7}}}, {{"translation", {1, 2, 3}}}};
  const std::vector<Case> cases = {
      {"no scenes", {{"nodes", two_nodes}}, {}, {}},
      {"scene past the end", {{"scene", 3}, {"scenes", {{{"nodes", {0}}}}}, {"nodes", two_nodes}}, {}, {}},
      {"scene written as 1.0 counts as scene 0",
       {{"scene", 1.0}, {"scenes", {{{"nodes", {1}}}, {{"nodes", {0}}}}}, {"nodes", two_nodes}}, {1}, {1}},
      {"roots that are not indices are skipped",
       {{"scenes", {{{"nodes", {-1, "0", 1.0, 1, nullptr}}}}}, {"nodes", two_nodes}}, {1}, {1}},
      {"scene nodes not an array", {{"scenes", {{{"nodes", 0}}}}, {"nodes", two_nodes}}, {}, {}},
      {"a child past the end is listed, without children", {{"scenes", {{{"nodes", {0}}}}}, {"nodes", two_nodes}}, {0},
       {0, 1, 7}},
      {"without nodes every root is listed", {{"scenes", {{{"nodes", {5, 2}}}}}}, {5, 2}, {5, 2}},
      {"a node reached by two paths is listed twice",
       {{"scenes", {{{"nodes", {0, 1}}}}}, {"nodes", two_nodes}}, {0, 1}, {0, 1, 7, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = file_of(c.document);
    const auto glb = parsed(file);
    EXPECT_EQ(glb.roots(), c.roots);
    const auto walked = glb.walk();
    ASSERT_TRUE(walked) << walked.error();
    EXPECT_EQ(walked_indices(*walked), c.walked);
  }
  // The child past the end takes its parent's matrix.
  const auto file = file_of({{"scenes", {{{"nodes", {1}}}}}, {"nodes", {{{"children", {9}}}, {{"translation", {1, 2, 3}}, {"children", {9}}}}}});
  const auto walked = parsed(file).walk().value();
  ASSERT_EQ(walked.size(), 2u);
  expect_matrix_near(walked[1].world, translation(1, 2, 3));
}

TEST(GlbNodeMatrix, ComposesTranslationRotationScaleOrTakesTheMatrix) {
  const float half_root = std::sqrt(0.5f);
  struct Case {
    std::string name;
    json node;
    Mat4 expected;
  };
  const std::vector<Case> cases = {
      {"not an object", json::array({1, 2}), zarn_render::glb::kIdentity},
      {"16 elements win over translation",
       {{"matrix", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, {"translation", {7, 7, 7}}},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"9 elements give the identity, translation or not",
       {{"matrix", {1, 0, 0, 0, 1, 0, 0, 0, 1}}, {"translation", {7, 7, 7}}}, zarn_render::glb::kIdentity},
      {"matrix elements that are not numbers are 0",
       {{"matrix", {"1", 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, true}}},
       {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      // A quarter turn about z, scaled 2, 3, 4, moved by 1, 2, 3: x goes to 2y, y to -3x.
      {"translation x rotation x scale",
       {{"translation", {1, 2, 3}}, {"rotation", {0, 0, half_root, half_root}}, {"scale", {2, 3, 4}}},
       {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}},
      // (0, 0, 1, 1) normalised would be the quarter turn; as stored it also scales.
      {"the quaternion is not normalised", {{"rotation", {0, 0, 1, 1}}}, {-1, 2, 0, 0, -2, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"a rotation of 3 elements is no rotation", {{"rotation", {0, 0, 1}}, {"translation", {1, 2, 3}}},
       translation(1, 2, 3)},
      {"translation and scale of the wrong length are ignored", {{"translation", {1, 2}}, {"scale", {2, 2, 2, 2}}},
       zarn_render::glb::kIdentity},
      {"elements that are not numbers are 0", {{"translation", {"1", 2, 3}}, {"scale", {2, nullptr, 2}}},
       {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 2, 3, 1}},
      {"negative and fractional numbers", {{"translation", {-1, 0.5, -2.25}}}, translation(-1, 0.5f, -2.25f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_matrix_near(zarn_render::glb::node_matrix(c.node), c.expected);
  }
}

TEST(GlbMaterialFactors, ReadsFactorsWithGreyDefaults) {
  using zarn_render::glb::MaterialFactors;
  struct Case {
    std::string name;
    json material;
    MaterialFactors expected;
  };
  const std::vector<Case> cases = {
      {"nothing", json::object(), {0.5f, 0.5f, 0.5f, 1, 1, 1, 0, 0, 0}},
      {"not an object", json(3), {0.5f, 0.5f, 0.5f, 1, 1, 1, 0, 0, 0}},
      {"every factor",
       {{"pbrMetallicRoughness", {{"baseColorFactor", {0.1, 0.2, 0.3, 0.4}}, {"metallicFactor", 0}, {"roughnessFactor", 0.25}}},
        {"emissiveFactor", {1, 0.5, 0}},
        {"extensions", {{"KHR_materials_emissive_strength", {{"emissiveStrength", 4}}}}}},
       {0.1f, 0.2f, 0.3f, 0.4f, 0, 0.25f, 4, 2, 0}},
      {"short or mistyped lists keep the defaults of what is missing",
       {{"pbrMetallicRoughness", {{"baseColorFactor", {1, "x"}}, {"metallicFactor", "0"}}}, {"emissiveFactor", {nullptr, 2}}},
       {1, 0.5f, 0.5f, 1, 1, 1, 0, 2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto factors = zarn_render::glb::material_factors(c.material);
    for (std::size_t i = 0; i < factors.size(); ++i) {
      EXPECT_NEAR(factors[i], c.expected[i], kTolerance) << "factor " << i;
    }
  }
}

// --- Accessors ---------------------------------------------------------------------------------

// One accessor of stored values, written by the writer; `patch` then changes the accessor in ways
// glTF does not allow (merge-patch: null removes a member).
struct VecCase {
  std::string name;
  std::uint32_t component_type;
  std::vector<double> stored;
  std::size_t components;
  bool normalized;
  json patch;
  std::vector<float> expected;
};

template <class T>
std::uint64_t add_as(GlbWriter& writer, const std::vector<double>& stored, std::size_t components, bool normalized) {
  std::vector<T> values;
  for (const double value : stored) {
    values.push_back(static_cast<T>(value));
  }
  return writer.add_accessor(values, components, {.normalized = normalized});
}

Bytes vec_case_file(const VecCase& c) {
  GlbWriter writer;
  const std::function<std::uint64_t(GlbWriter&, const std::vector<double>&, std::size_t, bool)> add =
      c.component_type == 5120   ? add_as<std::int8_t>
      : c.component_type == 5121 ? add_as<std::uint8_t>
      : c.component_type == 5122 ? add_as<std::int16_t>
      : c.component_type == 5123 ? add_as<std::uint16_t>
      : c.component_type == 5125 ? add_as<std::uint32_t>
                                 : add_as<float>;
  const auto accessor = add(writer, c.stored, c.components, c.normalized);
  writer.json()["accessors"][accessor].merge_patch(c.patch);
  return writer.finish();
}

std::vector<VecCase> vec_cases() {
  const json none = json::object();
  return {
      {"signed byte", 5120, {-128, -1, 0, 127}, 1, false, none, {-128, -1, 0, 127}},
      {"signed byte normalised: -128 is -1", 5120, {-128, -127, -1, 0, 127}, 1, true, none, {-1, -1, -1 / 127.0f, 0, 1}},
      {"unsigned byte", 5121, {0, 7, 255, 128}, 2, false, none, {0, 7, 255, 128}},
      {"unsigned byte normalised: 255 is 1", 5121, {0, 51, 255, 0}, 4, true, none, {0, 0.2f, 1, 0}},
      {"signed short", 5122, {-32768, 300}, 2, false, none, {-32768, 300}},
      {"signed short normalised", 5122, {-32768, -32767, 32767, 0}, 4, true, none, {-1, -1, 1, 0}},
      {"unsigned short", 5123, {65535, 1}, 1, false, none, {65535, 1}},
      {"unsigned short normalised", 5123, {0, 65535, 13107}, 1, true, none, {0, 1, 0.2f}},
      {"unsigned int, normalisation ignored", 5125, {4000000000.0, 3}, 1, false, {{"normalized", true}}, {4e9f, 3}},
      {"float, normalisation ignored", 5126, {1.5, -2.25, 1e30, 0}, 2, false, {{"normalized", true}}, {1.5f, -2.25f, 1e30f, 0}},
      {"float VEC3", 5126, {1, 2, 3, 4, 5, 6}, 3, false, none, {1, 2, 3, 4, 5, 6}},
      {"float MAT4", 5126, std::vector<double>(16, 0.5), 16, false, none, std::vector<float>(16, 0.5f)},
      {"no component type reads floats", 5126, {0.75, -8}, 1, false, {{"componentType", nullptr}}, {0.75f, -8}},
      {"normalized that is not a boolean is false", 5121, {255}, 1, false, {{"normalized", "yes"}}, {255}},
      {"count 0", 5126, {1, 2}, 1, false, {{"count", 0}}, {}},
      {"count that is not an index is 0", 5126, {1, 2}, 1, false, {{"count", 2.0}}, {}},
  };
}

TEST(GlbReadVec, ConvertsEveryComponentType) {
  for (const auto& c : vec_cases()) {
    SCOPED_TRACE(c.name);
    const auto file = vec_case_file(c);
    const auto glb = parsed(file);
    EXPECT_EQ(glb.width(0), c.components);
    const auto values = glb.read_vec(0, c.components);
    ASSERT_TRUE(values) << values.error();
    ASSERT_EQ(values->size(), c.expected.size());
    for (std::size_t i = 0; i < values->size(); ++i) {
      EXPECT_NEAR((*values)[i], c.expected[i], std::abs(c.expected[i]) * kTolerance) << "value " << i;
    }
  }
}

// Three vertices interleaved 16 bytes apart (a float position, then four unsigned-byte colour
// components), and eight packed floats read by two accessors from byte offsets 0 and 16.
struct StridedFile {
  Bytes bytes;
  std::uint64_t positions, colours, first_pair, second_pair;
};

StridedFile strided_file() {
  const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::uint8_t colours[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 51}, {0, 0, 255, 0}};
  Bytes interleaved(3 * 16);
  for (std::size_t v = 0; v < 3; ++v) {
    std::memcpy(interleaved.data() + v * 16, positions[v], 12);
    std::memcpy(interleaved.data() + v * 16 + 12, colours[v], 4);
  }
  GlbWriter writer;
  const auto vertex_view = writer.add_view(interleaved, 16, kVertexTarget);
  const auto positions_accessor = writer.add("accessors", {{"bufferView", vertex_view}, {"componentType", 5126}, {"count", 3},
                                                         {"type", "VEC3"}, {"min", {0, 0, 0}}, {"max", {1, 1, 0}}});
  const auto colours_accessor = writer.add("accessors", {{"bufferView", vertex_view}, {"byteOffset", 12}, {"componentType", 5121},
                                                       {"normalized", true}, {"count", 3}, {"type", "VEC4"}});
  const std::vector<float> eight = {1, 2, 3, 4, 5, 6, 7, 8};
  Bytes packed(sizeof(float) * eight.size());
  std::memcpy(packed.data(), eight.data(), packed.size());
  const auto packed_view = writer.add_view(packed);
  const auto first_pair =
      writer.add("accessors", {{"bufferView", packed_view}, {"componentType", 5126}, {"count", 2}, {"type", "VEC2"}});
  const auto second_pair = writer.add(
      "accessors", {{"bufferView", packed_view}, {"byteOffset", 16}, {"componentType", 5126}, {"count", 2}, {"type", "VEC2"}});
  const auto mesh =
      writer.add("meshes", {{"primitives", {{{"attributes", {{"POSITION", positions_accessor}, {"COLOR_0", colours_accessor}}}}}}});
  writer.add("nodes", {{"mesh", mesh}});
  writer.add("scenes", {{"nodes", {0}}});
  return {writer.finish(), positions_accessor, colours_accessor, first_pair, second_pair};
}

TEST(GlbReadVec, FollowsStridesAndOffsets) {
  const auto file = strided_file();
  const auto glb = parsed(file.bytes);
  EXPECT_EQ(glb.read_vec(file.positions, 3).value(), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(glb.read_vec(file.positions, 2).value(), (std::vector<float>{0, 0, 1, 0, 0, 1}));
  const auto colours = glb.read_vec(file.colours, 4).value();
  const std::vector<float> expected_colours = {1, 0, 0, 1, 0, 1, 0, 0.2f, 0, 0, 1, 0};
  ASSERT_EQ(colours.size(), expected_colours.size());
  for (std::size_t i = 0; i < colours.size(); ++i) {
    EXPECT_NEAR(colours[i], expected_colours[i], kTolerance) << "component " << i;
  }
  EXPECT_EQ(glb.read_vec(file.first_pair, 2).value(), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(glb.read_vec(file.second_pair, 2).value(), (std::vector<float>{5, 6, 7, 8}));
  EXPECT_TRUE(glb.read_vec(file.positions, 0).value().empty());

  const auto view = glb.view_of(glb.json()["accessors"][file.colours], 4).value();
  EXPECT_EQ(view.stride, 16u);
  EXPECT_EQ(view.bytes.size(), 3u * 16 - 12);
  EXPECT_EQ(view.bytes.data(), glb.bin().data() + 12) << "the view must point into the BIN chunk";
}

TEST(GlbReadIndices, ReadsEachIndexSize) {
  struct Case {
    std::string name;
    json accessor;
    json view;
    std::vector<std::uint32_t> expected;
  };
  // Bytes 0..11: 0x04030201, 0x08070605, 0x0C0B0A09 as 32-bit values.
  Bytes bin;
  for (std::uint8_t i = 1; i <= 12; ++i) {
    bin.push_back(std::byte{i});
  }
  const json whole = {{"byteLength", 12}};
  const std::vector<Case> cases = {
      {"unsigned byte", {{"bufferView", 0}, {"componentType", 5121}, {"count", 3}}, whole, {1, 2, 3}},
      {"unsigned short", {{"bufferView", 0}, {"componentType", 5123}, {"count", 2}}, whole, {0x0201, 0x0403}},
      {"unsigned int", {{"bufferView", 0}, {"componentType", 5125}, {"count", 3}}, whole, {0x04030201, 0x08070605, 0x0C0B0A09}},
      {"no component type is 32-bit", {{"bufferView", 0}, {"count", 2}}, whole, {0x04030201, 0x08070605}},
      {"a view's stride is followed", {{"bufferView", 0}, {"componentType", 5123}, {"count", 3}},
       {{"byteLength", 12}, {"byteStride", 4}}, {0x0201, 0x0605, 0x0A09}},
      {"offsets of view and accessor add", {{"bufferView", 0}, {"byteOffset", 1}, {"componentType", 5121}, {"count", 2}},
       {{"byteOffset", 8}, {"byteLength", 4}}, {10, 11}},
      {"the last index ends at the view's end", {{"bufferView", 0}, {"componentType", 5123}, {"count", 1}},
       {{"byteOffset", 10}, {"byteLength", 2}}, {0x0C0B}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = file_of({{"accessors", {c.accessor}}, {"bufferViews", {c.view}}}, bin);
    const auto indices = parsed(file).read_indices(0);
    ASSERT_TRUE(indices) << indices.error();
    EXPECT_EQ(*indices, c.expected);
  }
}

TEST(GlbWidth, CountsComponentsOfTheType) {
  const auto file = file_of({{"accessors", {{{"type", "VEC2"}}, {{"type", "VEC3"}}, {{"type", "VEC4"}}, {{"type", "MAT4"}},
                                            {{"type", "MAT3"}}, {{"type", "SCALAR"}}, {{"type", 3}}, json::object()}}});
  const auto glb = parsed(file);
  const std::vector<std::size_t> expected = {2, 3, 4, 16, 1, 1, 1, 1, 1};  // the last accessor does not exist
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(glb.width(i), expected[i]) << "accessor " << i;
  }
}

TEST(GlbWriter, TriangleGridReadsBack) {
  const auto file = zarn_render::testing::triangle_grid_glb(3, 2);
  const auto glb = parsed(file);
  const auto& primitive = glb.json()["meshes"][0]["primitives"][0];
  const auto positions = glb.read_vec(primitive["attributes"]["POSITION"].get<std::uint64_t>(), 3).value();
  EXPECT_EQ(positions.size(), 4u * 3 * 3);
  EXPECT_EQ(positions[3 * 5], 1.0f) << "vertex 5 is column 1 of row 1";
  EXPECT_EQ(positions[3 * 5 + 2], 1.0f);
  const auto indices = glb.read_indices(primitive["indices"].get<std::uint64_t>()).value();
  EXPECT_EQ(indices.size(), 3u * 2 * 6);
  EXPECT_EQ(std::vector<std::uint32_t>(indices.begin(), indices.begin() + 6), (std::vector<std::uint32_t>{0, 4, 1, 1, 4, 5}));
}

// --- The writer's files against the glTF validator ---------------------------------------------

TEST(GlbWriter, FilesPassTheGltfValidator) {
  std::string why_not;
  const auto validator =
      zarn_render::testing::find_gltf_validator(ZARN_GLTF_VALIDATE_SCRIPT, ZARN_GLTF_VALIDATOR_DIR, why_not);
  if (!validator) {
    GTEST_SKIP() << why_not;
  }
  zarn_base::testing::TempDir dir;
  std::vector<std::filesystem::path> files = {
      dir.write("node_tree.glb", node_tree_file()),
      dir.write("strided.glb", strided_file().bytes),
      dir.write("grid.glb", zarn_render::testing::triangle_grid_glb(250, 100)),
  };
  std::size_t number = 0;
  for (const auto& c : vec_cases()) {
    if (c.patch.empty()) {  // the patched ones are not glTF on purpose
      files.push_back(dir.write("accessor_" + std::to_string(number++) + ".glb", vec_case_file(c)));
    }
  }
  const auto report = zarn_render::testing::run_gltf_validator(*validator, files, dir.path());
  EXPECT_EQ(report.status, 0) << report.output;
  EXPECT_EQ(report.clean, files.size()) << "every file must be reported clean:\n" << report.output;
}

}  // namespace
