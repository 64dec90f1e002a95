#include "zarn_render/model/batching.hpp"

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace zarn_render::model::batching {
namespace {

DrawInstance instance_of(std::uint32_t model, std::optional<std::uint32_t> only_piece = std::nullopt) {
  DrawInstance instance;
  instance.model = model;
  instance.only_piece = only_piece;
  return instance;
}

TEST(InstanceGroups, CountingSortByModelKeepsInstanceNumbers) {
  InstanceGroups groups;
  groups.build(3, {});
  EXPECT_EQ(groups.starts, (std::vector<std::uint64_t>{0, 0, 0, 0}));
  EXPECT_TRUE(groups.order.empty());

  // Instance 3 names a model past the five there are, instance 5 draws one piece: both are left
  // out, and the numbers of the others stay as given.
  const std::vector<DrawInstance> instances{instance_of(2), instance_of(0), instance_of(2), instance_of(7),
                                            instance_of(1), instance_of(2, 4), instance_of(0)};
  groups.build(5, instances);
  EXPECT_EQ(groups.starts, (std::vector<std::uint64_t>{0, 2, 3, 5, 5, 5}));
  EXPECT_EQ(groups.order, (std::vector<std::uint32_t>{1, 6, 4, 0, 2}));

  // Refilled, not added to.
  groups.build(1, std::span(instances).first(2));
  EXPECT_EQ(groups.starts, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(groups.order, (std::vector<std::uint32_t>{1}));
}

TEST(WriteMatrices, AffineRowsAreTheFirstThreeRowsOfTheColumns) {
  glm::mat4 matrix(0.0f);
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      matrix[column][row] = static_cast<float>(10 * column + row);
    }
  }
  EXPECT_EQ(to_affine(matrix).rows, (std::array<std::array<float, 4>, 3>{{{0, 10, 20, 30}, {1, 11, 21, 31}, {2, 12, 22, 32}}}));
}

// A frame of instances whose piece matrices add up to `total`, every matrix telling its instance
// and piece apart, drawn in reverse instance order.
struct Frame {
  std::vector<std::vector<glm::mat4>> matrices;
  std::vector<DrawInstance> instances;
  std::vector<std::uint32_t> order;
};

Frame frame_of(std::size_t total) {
  Frame frame;
  std::size_t made = 0;
  for (std::size_t i = 0; made < total; ++i) {
    const std::size_t pieces = std::min<std::size_t>(1 + i % 7, total - made);
    std::vector<glm::mat4> list;
    for (std::size_t p = 0; p < pieces; ++p) {
      glm::mat4 matrix(static_cast<float>(i));
      matrix[3] = glm::vec4(static_cast<float>(p), static_cast<float>(i), -1.0f, 1.0f);
      list.push_back(matrix);
    }
    frame.matrices.push_back(std::move(list));
    made += pieces;
  }
  for (const auto& list : frame.matrices) {
    DrawInstance instance;
    instance.pieces = list;
    frame.instances.push_back(instance);
  }
  frame.order.resize(frame.instances.size());
  std::iota(frame.order.rbegin(), frame.order.rend(), 0u);
  return frame;
}

TEST(WriteMatrices, TheSameSlotsOnOneThreadAndOnThePool) {
  for (const std::size_t grouped : {kParallelMatrices - 1, kParallelMatrices}) {
    SCOPED_TRACE(grouped);
    const Frame frame = frame_of(grouped);
    std::vector<Affine> expected;
    for (const std::uint32_t i : frame.order) {
      for (const glm::mat4& matrix : frame.matrices[i]) {
        Affine affine;
        for (std::size_t row = 0; row < 3; ++row) {
          for (std::size_t column = 0; column < 4; ++column) {
            affine.rows[row][column] = matrix[static_cast<int>(column)][static_cast<int>(row)];
          }
        }
        expected.push_back(affine);
      }
    }
    ASSERT_EQ(expected.size(), grouped);
    const std::size_t slot_count = grouped + 20;
    expected.resize(slot_count);  // the tail is zero ...
    const PieceSlot extra{static_cast<std::uint32_t>(grouped + 7), glm::mat4(2.0f)};
    expected[grouped + 7] = to_affine(extra.matrix);  // ... but for the one-piece matrix

    Affine garbage;
    garbage.rows[0] = {9, 9, 9, 9};
    std::vector<Affine> slots(slot_count, garbage);
    write_matrices(slots, frame.order, frame.instances, std::span(&extra, 1), grouped);
    EXPECT_EQ(slots, expected);
  }
}

TEST(WriteMatrices, NothingIsWrittenPastItsPlace) {
  const Frame frame = frame_of(10);
  std::vector<Affine> slots(6);
  const std::uint32_t order[] = {99, 0, 1, 2, 3};  // an order entry past the instances is skipped
  const PieceSlot extras[] = {{5, glm::mat4(3.0f)}, {6, glm::mat4(4.0f)}};  // slot 6 lies past the end
  write_matrices(slots, order, frame.instances, extras, 4);
  // Instances 0 (one piece), 1 (two) and 2 (cut to one of its three) fill the four grouped slots.
  EXPECT_EQ(slots[0], to_affine(frame.matrices[0][0]));
  EXPECT_EQ(slots[2], to_affine(frame.matrices[1][1]));
  EXPECT_EQ(slots[3], to_affine(frame.matrices[2][0]));
  EXPECT_EQ(slots[4], Affine{});
  EXPECT_EQ(slots[5], to_affine(glm::mat4(3.0f)));
}

}  // namespace
}  // namespace zarn_render::model::batching
