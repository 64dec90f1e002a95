#include "zarn_formats/hpi.hpp"

#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_formats/bin.hpp"
#include "zarn_formats/testing/hpi_writer.hpp"

namespace zarn_formats::hpi {
namespace {

using testing::HpiWriter;
using zarn_base::Bytes;

std::expected<HpiArchive, FormatError> open_bytes(Bytes bytes) {
  return HpiArchive::from_backing("pack/test.hpi", Backing(std::move(bytes)));
}

std::string open_error(const HpiWriter& writer) {
  auto archive = open_bytes(writer.build());
  return archive ? "opened" : archive.error().message();
}

// The text a read gives: the content, or the error's text.
std::string read_text(const HpiArchive& archive, std::size_t index) {
  auto bytes = archive.read(archive.files().at(index));
  return bytes ? std::string(zarn_base::as_chars(*bytes)) : "error: " + bytes.error().message();
}

Bytes sample_bytes(std::size_t size, unsigned seed) {
  // Text-like content with repeats, so LZ77 and zlib have references to make.
  std::mt19937 random(seed);
  static constexpr std::string_view kWords[] = {"armcom ", "corcom ", "[UNITINFO]", "{", "}\r\n", "aaaaaaaaaaaa",
                                                "weapon1=", "0123456789"};
  Bytes out;
  while (out.size() < size) {
    const auto word = kWords[random() % std::size(kWords)];
    for (char c : word) out.push_back(static_cast<std::byte>(c));
    out.push_back(static_cast<std::byte>(random() & 0xFF));
  }
  out.resize(size);
  return out;
}

TEST(HpiArchive, ReadsBackEveryCompressionKindExactly) {
  struct Case {
    const char* name;
    std::uint32_t header_key;
    bool scramble_chunks;
  };
  const Case cases[] = {
      {"plain", 0, false},
      {"scrambled archive", 0x7A3F1C2B, false},
      {"key whose byte is zero still xors positions", 0x4000, false},
      {"scrambled chunks", 0x12345678, true},
  };
  const Bytes small = sample_bytes(1000, 1);
  const Bytes two_chunks = sample_bytes(65537, 2);
  const Bytes runs(70000, std::byte{'z'});  // overlapping LZ77 references
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HpiWriter writer;
    writer.header_key = c.header_key;
    writer.add("Units/ArmCom.FBI", small, kStored);
    writer.add("units/lz.bin", two_chunks, kLz77);
    writer.add("units/zlib.bin", two_chunks, kZlib);
    writer.add("runs.bin", runs, kLz77);
    writer.add("empty.bin", Bytes{}, kZlib);
    writer.add("caf\xE9/na\xEFve.txt", "single-byte names", kStored);
    if (c.scramble_chunks) {
      HpiWriter::File file{.content = small, .compression = kZlib};
      file.chunks = {HpiWriter::Chunk{.method = 1, .scramble = true}};
      writer.add_file_entry(0, "scrambled.bin", file);
    }
    auto archive = open_bytes(writer.build());
    ASSERT_TRUE(archive) << archive.error().message();
    EXPECT_EQ(archive->key().has_value(), c.header_key != 0);

    std::vector<std::string> paths;
    for (const auto& file : archive->files()) paths.push_back(file.path);
    std::vector<std::string> expected_paths = {"Units/ArmCom.FBI", "units/lz.bin", "units/zlib.bin", "runs.bin",
                                               "empty.bin", "caf\xC3\xA9/na\xC3\xAFve.txt"};
    if (c.scramble_chunks) expected_paths.push_back("scrambled.bin");
    EXPECT_EQ(paths, expected_paths);

    const std::vector<Bytes> expected_content = {small, two_chunks, two_chunks, runs, Bytes{},
                                                 zarn_base::to_bytes("single-byte names")};
    for (std::size_t i = 0; i < expected_content.size(); ++i) {
      auto bytes = archive->read(archive->files()[i]);
      ASSERT_TRUE(bytes) << paths[i] << ": " << bytes.error().message();
      EXPECT_TRUE(*bytes == expected_content[i]) << paths[i];
    }
    if (c.scramble_chunks) {
      EXPECT_TRUE(archive->read(archive->files().back()).value() == small);
    }
  }
}

TEST(HpiArchive, OpensFromAFileOnDisk) {
  zarn_base::testing::TempDir dir;
  HpiWriter writer;
  writer.add("a/b.txt", "hello", kZlib);
  const auto path = dir.write("kalmur1.hpi", writer.build());
  auto archive = HpiArchive::open(path);
  ASSERT_TRUE(archive) << archive.error().message();
  EXPECT_EQ(archive->path(), path);
  EXPECT_EQ(read_text(*archive, 0), "hello");

  auto missing = HpiArchive::open(dir / "missing.hpi");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().as<zarn_base::IoError>(), nullptr);
}

TEST(HpiArchive, RefusesBadHeaders) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  const auto with = [](auto change) {
    HpiWriter writer;
    writer.add("a.txt", "x");
    change(writer);
    return writer.build();
  };
  Bytes header_only = with([](HpiWriter& w) { w.directory_start = 20; w.directory_end = 20; });
  header_only.resize(20);
  Bytes big_directory = with([](HpiWriter&) {});
  big_directory.resize(0x4000001);
  const auto with_end = [&](std::uint32_t end) {
    Bytes bytes = big_directory;
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<std::byte>((end >> (8 * i)) & 0xFF);
    return bytes;
  };
  const Case cases[] = {
      {"19 bytes", Bytes(19), "invalid HPI header: file too small"},
      {"marker", with([](HpiWriter& w) { w.marker = 0x12; }), "invalid HPI header: bad marker 0x00000012"},
      {"saved game", with([](HpiWriter& w) { w.version = 0x4B4E4142; }),
       "invalid HPI header: saved-game BANK files are not archives"},
      {"version", with([](HpiWriter& w) { w.version = 0x00020000; }),
       "invalid HPI header: unsupported version 0x00020000 (Zarn:Ostrel archives are not supported)"},
      {"directory end over 64 MiB", with_end(0x4000001), "invalid HPI header: directory exceeds 64 MiB resource limit"},
      {"start below header", with([](HpiWriter& w) { w.directory_start = 19; }),
       "invalid HPI header: directory range 19..52 outside file of 53 bytes"},
      {"end before start", with([](HpiWriter& w) { w.directory_start = 30; w.directory_end = 29; }),
       "invalid HPI header: directory range 30..29 outside file of 53 bytes"},
      {"end past the file", with([](HpiWriter& w) { w.directory_end = 54; }),
       "invalid HPI header: directory range 20..54 outside file of 53 bytes"},
      {"empty directory block", header_only, "unexpected end of data at offset 20 (needed 4 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto archive = open_bytes(c.bytes);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().message(), c.error);
  }
  // A directory end of exactly 64 MiB passes the header checks (and then finds the root record).
  auto at_limit = open_bytes(with_end(0x4000000));
  EXPECT_TRUE(at_limit) << at_limit.error().message();
}

TEST(HpiArchive, RefusesDamagedDirectories) {
  const std::string kNesting = "invalid HPI directory: nesting too deep (corrupt archive?)";
  {
    SCOPED_TRACE("a directory that contains itself");
    HpiWriter writer;
    writer.add("a.txt", "x");
    writer.add_dir_entry(0, "loop", 0);
    EXPECT_EQ(open_error(writer), kNesting);
  }
  {
    SCOPED_TRACE("two entries reaching one directory");
    HpiWriter writer;
    const auto shared = writer.add_dir();
    writer.add_dir_entry(0, "one", shared);
    writer.add_dir_entry(0, "two", shared);
    EXPECT_EQ(open_error(writer), kNesting);
  }
  for (const int depth : {32, 33}) {
    SCOPED_TRACE(depth);
    HpiWriter writer;
    std::string path;
    for (int level = 0; level < depth; ++level) path += "d/";
    writer.add(path + "deep.txt", "x");
    EXPECT_EQ(open_error(writer), depth == 32 ? "opened" : kNesting);
  }
  {
    SCOPED_TRACE("100000 directories");
    HpiWriter writer;
    for (int i = 0; i < 100000; ++i) writer.add_dir_entry(0, fmt::format("d{}", i), writer.add_dir());
    EXPECT_EQ(open_error(writer), kNesting);
  }
  {
    SCOPED_TRACE("entry count beyond the directory");
    HpiWriter writer;
    writer.add("a.txt", "x");
    Bytes bytes = writer.build();
    bytes[20] = std::byte{0xFF};
    bytes[21] = std::byte{0xFF};
    auto archive = open_bytes(bytes);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().message(), "invalid HPI directory: implausible entry count 65535");
  }
  {
    SCOPED_TRACE("unknown compression");
    HpiWriter writer;
    writer.add_file_entry(0, "odd.bin", HpiWriter::File{.content = zarn_base::to_bytes("x"), .compression = 3});
    EXPECT_EQ(open_error(writer), "invalid HPI file entry: 'odd.bin' has unknown compression flag 3");
  }
  {
    SCOPED_TRACE("a name longer than 4096 bytes");
    HpiWriter writer;
    writer.add(std::string(4097, 'n'), "x");
    EXPECT_EQ(open_error(writer), "invalid string: name exceeds 4096 bytes");
  }
  {
    SCOPED_TRACE("the walk budget");
    // 33 levels of long names and a few hundred entries at the bottom: every path charges its length.
    HpiWriter writer;
    const std::string long_name(4000, 'x');
    std::size_t dir = 0;
    for (int level = 0; level < 32; ++level) {
      const auto child = writer.add_dir();
      writer.add_dir_entry(dir, long_name, child);
      dir = child;
    }
    for (int i = 0; i < 600; ++i) {
      writer.add_file_entry(dir, long_name + std::to_string(i), HpiWriter::File{});
    }
    EXPECT_EQ(open_error(writer), "invalid HPI directory: decoded content exceeds resource limit");
  }
}

TEST(HpiArchive, RefusesUnsafeEntryNames) {
  const char* refused[] = {"", ".", "..", "a/../b", "name.", "name ", "con", "Con.txt", "lpt1.dat", "aux.",
                           "a:b", "COM\xB9", "a//b", "/lead", "trail/", "tab\there", "star*", "del\x7F"};
  const char* accepted[] = {"COM10", "conx", "con_1", "caf\xE9", "units/armcom.fbi", "a\\b", "COM\xB9x"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    HpiWriter writer;
    writer.add_file_entry(0, name, HpiWriter::File{});
    EXPECT_EQ(open_error(writer), "invalid HPI directory: unsafe entry path");
  }
  for (const char* name : accepted) {
    SCOPED_TRACE(name);
    HpiWriter writer;
    writer.add_file_entry(0, name, HpiWriter::File{});
    auto archive = open_bytes(writer.build());
    ASSERT_TRUE(archive) << archive.error().message();
    EXPECT_EQ(archive->files().at(0).path, bin::latin1(std::string_view(name)));
  }
}

TEST(HpiArchive, CompressedEntriesMayNotShareData) {
  HpiWriter stored;
  stored.add("a.txt", "same bytes");
  stored.add_file_entry(0, "b.txt", HpiWriter::File{.content = zarn_base::to_bytes("same bytes"), .same_data_as = 0});
  stored.add_file_entry(0, "empty.bin", HpiWriter::File{.compression = kZlib, .same_data_as = 0});
  auto archive = open_bytes(stored.build());
  ASSERT_TRUE(archive) << archive.error().message();
  EXPECT_EQ(read_text(*archive, 1), "same bytes");
  EXPECT_EQ(read_text(*archive, 2), "");

  HpiWriter compressed;
  compressed.add("a.bin", "data", kZlib);
  compressed.add_file_entry(
      0, "b.bin", HpiWriter::File{.content = zarn_base::to_bytes("data"), .compression = kLz77, .same_data_as = 0});
  EXPECT_EQ(open_error(compressed), "invalid HPI directory: compressed entries share their data");
}

TEST(HpiArchive, ReportsEveryReadFailure) {
  const Bytes piece = sample_bytes(300, 3);
  const Bytes zlib = testing::zlib_compress(piece);
  const Bytes lz77 = testing::lz77_compress(piece);
  Bytes cut_zlib(zlib.begin(), zlib.begin() + static_cast<std::ptrdiff_t>(zlib.size() / 2));
  Bytes garbage = zarn_base::to_bytes("this is not a deflate stream at all");
  Bytes lz77_no_end(lz77.begin(), lz77.end() - 2);

  using Chunk = HpiWriter::Chunk;
  struct Case {
    const char* name;
    HpiWriter::File file;
    std::string error;
  };
  const std::string prefix = "invalid HPI chunk: test.hpi chunk 0 of 'f.bin': ";
  const Case cases[] = {
      {"over 256 MiB", {.content = piece, .compression = kZlib, .size = 0x10000001},
       "invalid HPI file: decoded size exceeds 256 MiB"},
      {"stored past the end", {.content = piece, .size = 100000},
       "unexpected end of data at offset PLACEHOLDER"},
      {"chunk length 18", {.content = piece, .compression = kZlib, .chunks = {Chunk{.table_length = 18}}},
       "invalid HPI chunk: compressed chunk size exceeds resource limit"},
      {"chunk length 131073", {.content = piece, .compression = kZlib, .chunks = {Chunk{.table_length = 131073}}},
       "invalid HPI chunk: compressed chunk size exceeds resource limit"},
      {"bad chunk marker", {.content = piece, .compression = kZlib, .chunks = {Chunk{.marker = 0x11223344}}},
       prefix + "invalid SQSH: bad marker 0x11223344"},
      {"checksum", {.content = piece, .compression = kZlib, .chunks = {Chunk{.checksum = 7}}},
       prefix + "invalid SQSH: checksum PLACEHOLDER != 0x7"},
      {"chunk over the file's size", {.content = piece, .compression = kZlib, .size = 299},
       prefix + "invalid SQSH: decoded chunk exceeds file/chunk limit"},
      {"payload past the chunk", {.content = piece, .compression = kZlib, .chunks = {Chunk{.payload_length = 100000}}},
       prefix + "unexpected end of data at offset 19 (needed 100000 bytes)"},
      {"corrupt deflate", {.content = piece, .compression = kZlib, .chunks = {Chunk{.payload = garbage}}},
       prefix + "corrupt deflate stream"},
      {"deflate overrun",
       {.content = piece, .compression = kZlib, .size = 200, .chunks = {Chunk{.decoded_length = 200}}},
       prefix + "invalid SQSH: incomplete or oversized deflate stream"},
      {"deflate underrun", {.content = piece, .compression = kZlib, .chunks = {Chunk{.payload = cut_zlib}}},
       prefix + "invalid SQSH: incomplete or oversized deflate stream"},
      {"deflate shorter than declared",
       {.content = piece, .compression = kZlib, .size = 400, .chunks = {Chunk{.decoded_length = 400}}},
       prefix + "invalid SQSH: decompressed 300 bytes, header says 400"},
      {"lz77 without end marker", {.content = piece, .compression = kLz77, .chunks = {Chunk{.method = 1, .payload = lz77_no_end}}},
       prefix + "unexpected end of data at offset " + std::to_string(lz77_no_end.size()) + " (needed 1 bytes)"},
      {"lz77 past its declared output",
       {.content = piece, .compression = kLz77, .chunks = {Chunk{.method = 1, .decoded_length = 299}}},
       prefix + "invalid LZ77: output exceeds declared length"},
      {"unknown method", {.content = piece, .compression = kZlib, .chunks = {Chunk{.method = 7}}},
       prefix + "invalid SQSH: unknown method 7"},
      {"stored payload over its declared output",
       {.content = piece, .compression = kZlib, .chunks = {Chunk{.method = 0, .decoded_length = 299}}},
       prefix + "invalid SQSH: stored payload exceeds declared output"},
      {"file shorter than its size",
       {.content = piece, .compression = kLz77, .size = 65537, .chunks = {Chunk{.method = 1}, Chunk{.method = 1}}},
       "invalid HPI file: 'f.bin' decompressed to 300 bytes, expected 65537"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HpiWriter writer;
    writer.add_file_entry(0, "f.bin", c.file);
    auto archive = open_bytes(writer.build());
    ASSERT_TRUE(archive) << archive.error().message();
    const std::string got = read_text(*archive, 0);
    const auto placeholder = c.error.find("PLACEHOLDER");
    if (placeholder == std::string::npos) {
      EXPECT_EQ(got, "error: " + c.error);
    } else {
      EXPECT_TRUE(got.starts_with("error: " + c.error.substr(0, placeholder))) << got;
    }
    // A failed read leaves the archive usable.
    EXPECT_EQ(read_text(*archive, 0), got);
  }
}

TEST(HpiArchive, Lz77EndMarkerEndsTheStreamWithInputLeft) {
  // Three literals, then a reference to window offset 0, then bytes that are never read.
  const Bytes payload = zarn_base::to_bytes(std::string("\x08" "abc" "\x00\x00" "junk", 10));
  HpiWriter writer;
  writer.add_file_entry(0, "f.bin", HpiWriter::File{.content = zarn_base::to_bytes("abc"), .compression = kLz77,
                                                    .chunks = {HpiWriter::Chunk{.method = 1, .payload = payload}}});
  auto archive = open_bytes(writer.build());
  ASSERT_TRUE(archive);
  EXPECT_EQ(read_text(*archive, 0), "abc");
}

TEST(HpiArchive, ChunksAreCheckedBeforeAnyIsDecoded) {
  // The second chunk lies past the end of the file: nothing is decoded, the read fails with Eof.
  HpiWriter writer;
  HpiWriter::File file{.content = sample_bytes(70000, 4), .compression = kZlib};
  file.chunks = {HpiWriter::Chunk{.checksum = 1}, HpiWriter::Chunk{.table_length = 131072}};
  writer.add_file_entry(0, "f.bin", file);
  auto archive = open_bytes(writer.build());
  ASSERT_TRUE(archive);
  auto read = archive->read(archive->files()[0]);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().as<Eof>(), nullptr) << read.error().message();
}

}  // namespace
}  // namespace zarn_formats::hpi
