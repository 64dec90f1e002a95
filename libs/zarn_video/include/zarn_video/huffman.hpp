// The Huffman trees of Smacker movies: byte trees, big trees of 16-bit values with a cache of the
// three most recent values, and the four video trees read when a movie is opened. Codes of up to
// 12 bits are decoded with one table lookup. A tree belongs to one thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <vector>

#include "zarn_video/bits.hpp"
#include "zarn_video/error.hpp"

namespace zarn_video::huffman {

inline constexpr std::uint32_t kByteTreeLeaves = 256;
inline constexpr std::uint32_t kBigTreeLeaves = 131072;
inline constexpr unsigned kTableBits = 12;

// A prefix-code tree in preorder: the 0-child of an inner node is the node right after it.
class CodeTree {
 public:
  struct Node {
    bool leaf = false;
    std::uint32_t value = 0;  // a leaf's payload, or an inner node's 1-child
  };
  struct TableEntry {
    std::uint32_t node = 0;
    std::uint8_t length = 0;
  };
  using LeafReader = std::function<std::expected<std::uint32_t, VideoError>()>;

  // Reads a shape written in preorder (1: inner node, 0: leaf followed by its payload, read by
  // `read_leaf`). Fails with Invalid "Huffman tree" "more than {limit} leaves" and with the bit
  // reader's errors. The lookup table is not built yet.
  static std::expected<CodeTree, VideoError> parse(bits::BitReader& reader, std::uint32_t limit,
                                                   const LeafReader& read_leaf);
  // A tree of one leaf: decoding it reads no bits.
  static CodeTree single(std::uint32_t payload);

  // The payload of the next code; BitstreamEnded when the bits run out inside it.
  std::expected<std::uint32_t, VideoError> decode(bits::BitReader& reader) const {
    reader.refill();
    const TableEntry entry = table_[static_cast<std::size_t>(reader.peek() & table_mask_)];
    if (reader.available() < entry.length) {
      return std::unexpected(BitstreamEnded{reader.what()});
    }
    reader.consume(entry.length);
    const Node node = nodes_[entry.node];
    if (node.leaf) {
      return node.value;
    }
    return decode_below_table(reader, entry.node);
  }

  const std::vector<Node>& nodes() const { return nodes_; }
  const std::vector<TableEntry>& table() const { return table_; }
  unsigned table_bits() const { return table_bits_; }

 private:
  friend void build_table(CodeTree& tree);
  // Goes on bit by bit from an inner node at the table's depth.
  std::expected<std::uint32_t, VideoError> decode_below_table(bits::BitReader& reader, std::uint32_t node) const;

  std::vector<Node> nodes_;
  std::vector<TableEntry> table_;
  unsigned table_bits_ = 0;
  std::uint64_t table_mask_ = 0;
};

// Makes the lookup table of a parsed tree: 2^b entries, b the smaller of its depth and 12.
void build_table(CodeTree& tree);

class ByteTree {
 public:
  // Reads a present bit, then (when set) the shape with 8-bit leaves and a closing bit. An absent
  // tree decodes 0 and reads nothing.
  static std::expected<ByteTree, VideoError> read(bits::BitReader& reader);
  std::expected<std::uint8_t, VideoError> decode(bits::BitReader& reader) const {
    auto value = tree_.decode(reader);
    if (!value) {
      return std::unexpected(value.error());
    }
    return static_cast<std::uint8_t>(*value);
  }
  const CodeTree& tree() const { return tree_; }

 private:
  CodeTree tree_;
};

class BigTree {
 public:
  // Reads a present bit, then (when set) the low- and high-byte trees, three escape values, the
  // shape with up to `limit` leaves and a closing bit. Leaves of an escape value stand for the
  // most recent, second and third most recent values. An absent tree decodes 0 and reads nothing.
  static std::expected<BigTree, VideoError> read(bits::BitReader& reader, std::uint32_t limit);

  // The next value; updates the cache of recent values.
  std::expected<std::uint16_t, VideoError> decode(bits::BitReader& reader) {
    auto index = tree_.decode(reader);
    if (!index) {
      return std::unexpected(index.error());
    }
    const std::uint16_t value = values_[*index];
    if (value != values_[last_[0]]) {
      values_[last_[2]] = values_[last_[1]];
      values_[last_[1]] = values_[last_[0]];
      values_[last_[0]] = value;
    }
    return value;
  }
  // Sets the three cached values to 0, as at the start of every frame.
  void reset_cache() {
    for (const std::uint32_t slot : last_) values_[slot] = 0;
  }

  const std::vector<std::uint16_t>& values() const { return values_; }
  const std::array<std::uint32_t, 3>& last() const { return last_; }

 private:
  CodeTree tree_;
  std::vector<std::uint16_t> values_;
  std::array<std::uint32_t, 3> last_{};
};

// The four trees of a movie's video, in file order.
struct VideoTrees {
  BigTree mmap;
  BigTree mclr;
  BigTree full;
  BigTree type_;

  // Reads the four trees from the tree block; bytes after the fourth are ignored.
  static std::expected<VideoTrees, VideoError> read(zarn_base::ByteView block);
};

}  // namespace zarn_video::huffman
