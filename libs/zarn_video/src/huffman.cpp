#include "zarn_video/huffman.hpp"

#include <fmt/format.h>

namespace zarn_video::huffman {
namespace {

constexpr std::string_view kWhat = "Huffman tree";
constexpr unsigned kEscapeBits = 16;
constexpr std::size_t kEscapes = 3;

VideoError too_many_leaves(std::uint32_t limit) {
  return VideoError::invalid(kWhat, fmt::format("more than {} leaves", limit));
}

}  // namespace

std::expected<CodeTree, VideoError> CodeTree::parse(bits::BitReader& reader, std::uint32_t limit,
                                                    const LeafReader& read_leaf) {
  CodeTree tree;
  std::vector<std::uint32_t> waiting;  // inner nodes whose 1-child is still to come
  std::uint32_t inner = 0;
  std::uint32_t leaves = 0;
  while (true) {
    const auto bit = reader.bit();
    if (!bit) {
      return std::unexpected(bit.error());
    }
    if (*bit) {
      if (++inner >= limit) {
        return std::unexpected(too_many_leaves(limit));
      }
      waiting.push_back(static_cast<std::uint32_t>(tree.nodes_.size()));
      tree.nodes_.push_back({.leaf = false});
      continue;
    }
    if (leaves == limit) {
      return std::unexpected(too_many_leaves(limit));
    }
    const auto payload = read_leaf();
    if (!payload) {
      return std::unexpected(payload.error());
    }
    tree.nodes_.push_back({.leaf = true, .value = *payload});
    ++leaves;
    if (waiting.empty()) {
      return tree;
    }
    tree.nodes_[waiting.back()].value = static_cast<std::uint32_t>(tree.nodes_.size());
    waiting.pop_back();
  }
}

CodeTree CodeTree::single(std::uint32_t payload) {
  CodeTree tree;
  tree.nodes_.push_back({.leaf = true, .value = payload});
  build_table(tree);
  return tree;
}

void build_table(CodeTree& tree) {
  struct Visit {
    std::uint32_t node;
    std::uint32_t code;
    unsigned depth;
  };
  // The depth of the deepest leaf, walked without recursion: a shape may be thousands deep.
  unsigned deepest = 0;
  {
    std::vector<std::pair<std::uint32_t, unsigned>> stack{{0, 0}};
    while (!stack.empty()) {
      const auto [node, depth] = stack.back();
      stack.pop_back();
      if (tree.nodes_[node].leaf) {
        deepest = std::max(deepest, depth);
        continue;
      }
      stack.push_back({node + 1, depth + 1});
      stack.push_back({tree.nodes_[node].value, depth + 1});
    }
  }
  const unsigned bits = std::min(deepest, kTableBits);
  tree.table_bits_ = bits;
  tree.table_mask_ = (std::uint64_t{1} << bits) - 1;
  tree.table_.assign(std::size_t{1} << bits, {});
  std::vector<Visit> stack{{0, 0, 0}};
  while (!stack.empty()) {
    const Visit visit = stack.back();
    stack.pop_back();
    const CodeTree::Node& node = tree.nodes_[visit.node];
    if (node.leaf) {
      for (std::size_t index = visit.code; index < tree.table_.size(); index += std::size_t{1} << visit.depth) {
        tree.table_[index] = {visit.node, static_cast<std::uint8_t>(visit.depth)};
      }
      continue;
    }
    if (visit.depth == bits) {
      tree.table_[visit.code] = {visit.node, static_cast<std::uint8_t>(bits)};
      continue;
    }
    stack.push_back({visit.node + 1, visit.code, visit.depth + 1});
    stack.push_back({node.value, visit.code | (std::uint32_t{1} << visit.depth), visit.depth + 1});
  }
}

std::expected<std::uint32_t, VideoError> CodeTree::decode_below_table(bits::BitReader& reader,
                                                                      std::uint32_t node) const {
  while (!nodes_[node].leaf) {
    if (reader.available() == 0) {
      reader.refill();
      if (reader.available() == 0) {
        return std::unexpected(BitstreamEnded{reader.what()});
      }
    }
    const bool one = (reader.peek() & 1) != 0;
    reader.consume(1);
    node = one ? nodes_[node].value : node + 1;
  }
  return nodes_[node].value;
}

std::expected<ByteTree, VideoError> ByteTree::read(bits::BitReader& reader) {
  ByteTree result;
  const auto present = reader.bit();
  if (!present) {
    return std::unexpected(present.error());
  }
  if (!*present) {
    result.tree_ = CodeTree::single(0);
    return result;
  }
  auto tree = CodeTree::parse(reader, kByteTreeLeaves, [&reader] { return reader.bits(8); });
  if (!tree) {
    return std::unexpected(tree.error());
  }
  build_table(*tree);
  if (auto closing = reader.bit(); !closing) {
    return std::unexpected(closing.error());
  }
  result.tree_ = std::move(*tree);
  return result;
}

std::expected<BigTree, VideoError> BigTree::read(bits::BitReader& reader, std::uint32_t limit) {
  BigTree result;
  const auto present = reader.bit();
  if (!present) {
    return std::unexpected(present.error());
  }
  if (!*present) {
    result.tree_ = CodeTree::single(0);
    result.values_ = {0, 0, 0, 0};
    result.last_ = {1, 2, 3};
    return result;
  }
  const auto low = ByteTree::read(reader);
  if (!low) {
    return std::unexpected(low.error());
  }
  const auto high = ByteTree::read(reader);
  if (!high) {
    return std::unexpected(high.error());
  }
  std::array<std::uint32_t, kEscapes> escapes{};
  for (auto& escape : escapes) {
    const auto value = reader.bits(kEscapeBits);
    if (!value) {
      return std::unexpected(value.error());
    }
    escape = *value;
  }
  constexpr std::uint32_t kUnset = UINT32_MAX;
  std::array<std::uint32_t, kEscapes> slots{kUnset, kUnset, kUnset};
  auto tree = CodeTree::parse(reader, limit, [&]() -> std::expected<std::uint32_t, VideoError> {
    const auto low_byte = low->decode(reader);
    if (!low_byte) {
      return std::unexpected(low_byte.error());
    }
    const auto high_byte = high->decode(reader);
    if (!high_byte) {
      return std::unexpected(high_byte.error());
    }
    std::uint32_t value = *low_byte | std::uint32_t{*high_byte} << 8;
    const auto index = static_cast<std::uint32_t>(result.values_.size());
    for (std::size_t slot = 0; slot < kEscapes; ++slot) {
      if (value == escapes[slot]) {
        slots[slot] = index;
        value = 0;
        break;
      }
    }
    result.values_.push_back(static_cast<std::uint16_t>(value));
    return index;
  });
  if (!tree) {
    return std::unexpected(tree.error());
  }
  build_table(*tree);
  if (auto closing = reader.bit(); !closing) {
    return std::unexpected(closing.error());
  }
  result.tree_ = std::move(*tree);
  for (std::size_t slot = 0; slot < kEscapes; ++slot) {
    if (slots[slot] == kUnset) {
      slots[slot] = static_cast<std::uint32_t>(result.values_.size());
      result.values_.push_back(0);
    }
    result.last_[slot] = slots[slot];
  }
  return result;
}

std::expected<VideoTrees, VideoError> VideoTrees::read(zarn_base::ByteView block) {
  bits::BitReader reader(block, kWhat);
  VideoTrees trees;
  for (BigTree* tree : {&trees.mmap, &trees.mclr, &trees.full, &trees.type_}) {
    auto read = BigTree::read(reader, kBigTreeLeaves);
    if (!read) {
      return std::unexpected(read.error());
    }
    *tree = std::move(*read);
  }
  return trees;
}

}  // namespace zarn_video::huffman
