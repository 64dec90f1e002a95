// Test-side writer of HPI-family archives: a directory tree (which may share or loop back on
// directories, to build damaged archives), stored / LZ77 / zlib files in SQSH chunks, archive and
// chunk scrambling, and overrides of every field a reader checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_base/bytes.hpp"

namespace zarn_formats::testing {

using zarn_base::Bytes;
using zarn_base::ByteView;

// A small LZ77 encoder of the classic game's variant (4096-byte window starting at position 1,
// references of 2 to 17 bytes, which may overlap what they write), ending with the end marker.
Bytes lz77_compress(ByteView data);
// A zlib stream (with its header and checksum).
Bytes zlib_compress(ByteView data);

class HpiWriter {
 public:
  // One SQSH chunk of a compressed file. Unset overrides take the value a correct writer would.
  struct Chunk {
    std::uint8_t method = 2;  // 0 stored, 1 LZ77, 2 zlib
    bool scramble = false;
    std::optional<std::uint32_t> table_length;    // the length in the file's chunk-length table
    std::optional<std::uint32_t> marker;
    std::optional<std::uint32_t> payload_length;
    std::optional<std::uint32_t> decoded_length;
    std::optional<std::uint32_t> checksum;
    std::optional<Bytes> payload;  // the encoded payload, before chunk scrambling
  };

  struct File {
    Bytes content;
    std::uint8_t compression = 0;          // 0 stored, 1 LZ77, 2 zlib (the file record's byte)
    std::optional<std::uint32_t> size;     // the recorded decoded size
    std::optional<std::uint32_t> offset;   // the recorded data offset
    std::optional<std::size_t> same_data_as;  // record the data offset of this earlier file (by add order)
    std::vector<Chunk> chunks;  // empty: 64 KiB chunks coded by `compression`; else one per entry
  };

  // The root directory is directory 0. Returns the new directory's number.
  std::size_t add_dir();
  void add_dir_entry(std::size_t dir, std::string name, std::size_t child);
  // Returns the file's number (its add order).
  std::size_t add_file_entry(std::size_t dir, std::string name, File file);
  // Adds a file at a "/"-separated path, making the directories on the way.
  std::size_t add(std::string_view path, ByteView content, std::uint8_t compression = 0);
  std::size_t add(std::string_view path, std::string_view content, std::uint8_t compression = 0);

  std::uint32_t header_key = 0;
  std::uint32_t marker = 0x49504148;   // "HAPI"
  std::uint32_t version = 0x00010000;
  std::optional<std::uint32_t> directory_start;  // overrides of the header's directory range
  std::optional<std::uint32_t> directory_end;

  Bytes build() const;

 private:
  struct Entry {
    std::string name;
    bool is_dir = false;
    std::size_t target = 0;  // directory or file number
  };
  std::vector<std::vector<Entry>> dirs_{1};
  std::vector<File> files_;
};

}  // namespace zarn_formats::testing
