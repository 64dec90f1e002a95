#include "zarn_formats/hpi.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <fmt/format.h>
#include <zlib.h>

#include "zarn_base/text.hpp"
#include "zarn_formats/bin.hpp"

namespace zarn_formats::hpi {
namespace {

using zarn_base::ByteView;
using zarn_base::Bytes;

constexpr std::uint32_t kMarkerHapi = 0x49504148;    // "HAPI"
constexpr std::uint32_t kMarkerSqsh = 0x48535153;    // "SQSH"
constexpr std::uint32_t kVersionBank = 0x4B4E4142;   // "BANK": a saved game, not an archive
constexpr std::uint32_t kVersionArchive = 0x00010000;
constexpr std::uint64_t kEntryBytes = 9;
constexpr std::uint64_t kBudgetPerEntry = 40;
constexpr std::size_t kLz77WindowBytes = 4096;
constexpr std::size_t kLz77WindowMask = kLz77WindowBytes - 1;

constexpr std::string_view kWhatHeader = "HPI header";
constexpr std::string_view kWhatDirectory = "HPI directory";

// Archive scrambling: each byte taken from the file after the header is XORed with the low byte of
// its absolute file offset and with the archive's key byte.
void unscramble(std::byte* data, std::size_t count, std::uint64_t file_offset, std::uint8_t key) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(data);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] ^= static_cast<std::uint8_t>((file_offset + i) & 0xFF) ^ key;
  }
}

std::uint8_t key_byte(std::uint32_t header_key) {
  return static_cast<std::uint8_t>(((header_key << 2) | (header_key >> 6)) & 0xFF);
}

// Walks the directory block into the flat file list.
class DirectoryWalk {
 public:
  explicit DirectoryWalk(ByteView directory) : directory_(directory) {}

  std::expected<void, FormatError> walk(std::uint64_t record, std::uint32_t depth, const std::string& prefix) {
    if (depth > kMaxDepth || visited_.size() >= kMaxDirectories || visited_.contains(record)) {
      return std::unexpected(FormatError::invalid(kWhatDirectory, "nesting too deep (corrupt archive?)"));
    }
    visited_.insert(record);

    auto count = bin::u32_at(directory_, record);
    if (!count) return std::unexpected(count.error());
    auto table_offset = bin::u32_at(directory_, record + 4);
    if (!table_offset) return std::unexpected(table_offset.error());
    if (*count > directory_.size() / kEntryBytes) {
      return std::unexpected(FormatError::invalid(kWhatDirectory, fmt::format("implausible entry count {}", *count)));
    }
    const std::uint64_t table_bytes = kEntryBytes * *count;
    if (*table_offset + table_bytes > directory_.size()) {
      return std::unexpected(FormatError::eof(*table_offset, table_bytes));
    }
    if (auto charged = budget_.take(kBudgetPerEntry * *count, kWhatDirectory); !charged) {
      return std::unexpected(charged.error());
    }

    for (std::uint64_t i = 0; i < *count; ++i) {
      const std::uint64_t entry = *table_offset + kEntryBytes * i;
      auto name_offset = bin::u32_at(directory_, entry);
      if (!name_offset) return std::unexpected(name_offset.error());
      auto data_offset = bin::u32_at(directory_, entry + 4);
      if (!data_offset) return std::unexpected(data_offset.error());
      auto is_directory = bin::u8_at(directory_, entry + 8);
      if (!is_directory) return std::unexpected(is_directory.error());

      auto name = bin::cstr_at(directory_, *name_offset);
      if (!name) return std::unexpected(name.error());
      if (!safe_entry_name(*name)) {
        return std::unexpected(FormatError::invalid(kWhatDirectory, "unsafe entry path"));
      }
      std::string path = prefix.empty() ? std::move(*name) : prefix + "/" + *name;
      if (auto charged = budget_.take(path.size(), kWhatDirectory); !charged) {
        return std::unexpected(charged.error());
      }

      if (*is_directory != 0) {
        if (auto walked = walk(*data_offset, depth + 1, path); !walked) {
          return walked;
        }
        continue;
      }
      auto offset = bin::u32_at(directory_, *data_offset);
      if (!offset) return std::unexpected(offset.error());
      auto size = bin::u32_at(directory_, std::uint64_t{*data_offset} + 4);
      if (!size) return std::unexpected(size.error());
      auto compression = bin::u8_at(directory_, std::uint64_t{*data_offset} + 8);
      if (!compression) return std::unexpected(compression.error());
      if (*compression > kZlib) {
        return std::unexpected(FormatError::invalid(
            "HPI file entry", fmt::format("'{}' has unknown compression flag {}", path, *compression)));
      }
      files_.push_back(HpiFile{std::move(path), *offset, *size, *compression});
    }
    return {};
  }

  std::vector<HpiFile> take_files() { return std::move(files_); }

 private:
  ByteView directory_;
  bin::Budget budget_{kDirectoryBudget};
  std::unordered_set<std::uint64_t> visited_;
  std::vector<HpiFile> files_;
};

// Decodes one LZ77 payload of the classic game's variant, appending to `out` at `*position`, never
// beyond `limit`. The stream must end with its end marker (a reference to window offset 0).
std::expected<void, FormatError> lz77_decompress(ByteView payload, std::byte* out, std::size_t* position,
                                                 std::size_t limit) {
  std::array<std::uint8_t, kLz77WindowBytes> window{};
  std::size_t window_position = 1;
  const std::uint8_t* in = zarn_base::as_u8(payload.data());
  const std::size_t in_size = payload.size();
  std::size_t in_pos = 0;
  auto* dst = reinterpret_cast<std::uint8_t*>(out);
  std::size_t out_pos = *position;

  const auto overrun = [] { return FormatError::invalid("LZ77", "output exceeds declared length"); };
  for (;;) {
    if (in_pos >= in_size) {
      return std::unexpected(FormatError::eof(in_pos, 1));
    }
    unsigned tag = in[in_pos++];
    for (int item = 0; item < 8; ++item, tag >>= 1) {
      if ((tag & 1U) == 0) {
        if (out_pos >= limit) {
          return std::unexpected(overrun());
        }
        if (in_pos >= in_size) {
          return std::unexpected(FormatError::eof(in_pos, 1));
        }
        const std::uint8_t literal = in[in_pos++];
        dst[out_pos++] = literal;
        window[window_position] = literal;
        window_position = (window_position + 1) & kLz77WindowMask;
        continue;
      }
      if (in_size - in_pos < 2) {
        return std::unexpected(FormatError::eof(in_size, 1));
      }
      const unsigned reference = in[in_pos] | (unsigned{in[in_pos + 1]} << 8);
      in_pos += 2;
      std::size_t from = reference >> 4;
      if (from == 0) {
        *position = out_pos;
        return {};
      }
      const std::size_t count = (reference & 0xFU) + 2;
      if (limit - out_pos < count) {
        return std::unexpected(overrun());
      }
      // Byte by byte: a reference may overlap the bytes it is writing.
      for (std::size_t n = 0; n < count; ++n) {
        const std::uint8_t byte = window[from];
        from = (from + 1) & kLz77WindowMask;
        dst[out_pos++] = byte;
        window[window_position] = byte;
        window_position = (window_position + 1) & kLz77WindowMask;
      }
    }
  }
}

// A zlib decoder made at the first zlib chunk of one read and reset before each further one.
class Inflater {
 public:
  Inflater() = default;
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }

  // Inflates one whole zlib stream into `room` bytes at `out`; returns the bytes written.
  std::expected<std::size_t, FormatError> inflate_into(ByteView payload, std::byte* out, std::size_t room) {
    if (!ready_) {
      if (inflateInit(&stream_) != Z_OK) {
        return std::unexpected(FormatError(zarn_base::IoError::other("cannot start the deflate decoder")));
      }
      ready_ = true;
    } else {
      inflateReset(&stream_);
    }
    stream_.next_in = const_cast<Bytef*>(zarn_base::as_u8(payload.data()));
    stream_.avail_in = static_cast<uInt>(payload.size());
    stream_.next_out = reinterpret_cast<Bytef*>(out);
    stream_.avail_out = static_cast<uInt>(room);
    const int result = inflate(&stream_, Z_FINISH);
    switch (result) {
      case Z_STREAM_END:
        return room - stream_.avail_out;
      case Z_OK:
      case Z_BUF_ERROR:
        return std::unexpected(FormatError::invalid("SQSH", "incomplete or oversized deflate stream"));
      default:
        return std::unexpected(FormatError(zarn_base::IoError::invalid_input("corrupt deflate stream")));
    }
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

struct ChunkHeader {
  std::uint32_t marker;
  std::uint8_t method;
  std::uint8_t scrambled;
  std::uint32_t payload_length;
  std::uint32_t decoded_length;
  std::uint32_t checksum;
};

ChunkHeader chunk_header(const std::byte* at) {
  return ChunkHeader{bin::load_le<std::uint32_t>(at),     bin::load_le<std::uint8_t>(at + 5),
                     bin::load_le<std::uint8_t>(at + 6),  bin::load_le<std::uint32_t>(at + 7),
                     bin::load_le<std::uint32_t>(at + 11), bin::load_le<std::uint32_t>(at + 15)};
}

std::uint32_t byte_sum(ByteView bytes) {
  std::uint32_t sum = 0;
  for (const std::uint8_t byte : std::span(zarn_base::as_u8(bytes.data()), bytes.size())) {
    sum += byte;
  }
  return sum;
}

// Decodes one chunk (already unscrambled at the archive level) into `out` at `*position`.
std::expected<void, FormatError> decode_chunk(std::span<std::byte> chunk, std::uint64_t remaining, std::byte* out,
                                              std::size_t* position, Inflater& inflater) {
  constexpr std::string_view kWhat = "SQSH";
  if (chunk.size() < kMinChunkLength) {
    return std::unexpected(FormatError::invalid(kWhat, "chunk shorter than header"));
  }
  const ChunkHeader header = chunk_header(chunk.data());
  if (header.marker != kMarkerSqsh) {
    return std::unexpected(FormatError::invalid(kWhat, fmt::format("bad marker {:#010x}", header.marker)));
  }
  if (header.decoded_length > std::min<std::uint64_t>(kChunkBytes, remaining)) {
    return std::unexpected(FormatError::invalid(kWhat, "decoded chunk exceeds file/chunk limit"));
  }
  if (chunk.size() < std::uint64_t{kMinChunkLength} + header.payload_length) {
    return std::unexpected(FormatError::eof(kMinChunkLength, header.payload_length));
  }
  const auto payload = chunk.subspan(kMinChunkLength, header.payload_length);
  const std::uint32_t computed = byte_sum(payload);
  if (computed != header.checksum) {
    return std::unexpected(
        FormatError::invalid(kWhat, fmt::format("checksum {:#x} != {:#x}", computed, header.checksum)));
  }
  if (header.scrambled != 0) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(payload.data());
    for (std::size_t i = 0; i < payload.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(bytes[i] - i) ^ static_cast<std::uint8_t>(i));
    }
  }

  const std::size_t start = *position;
  switch (header.method) {
    case 0:
      if (header.decoded_length < payload.size()) {
        return std::unexpected(FormatError::invalid(kWhat, "stored payload exceeds declared output"));
      }
      std::copy(payload.begin(), payload.end(), out + start);
      *position += payload.size();
      break;
    case 1:
      if (auto decoded = lz77_decompress(payload, out, position, start + header.decoded_length); !decoded) {
        return decoded;
      }
      break;
    case 2: {
      // One spare byte of room, so a stream longer than declared is noticed.
      auto written = inflater.inflate_into(payload, out + start, std::size_t{header.decoded_length} + 1);
      if (!written) {
        return std::unexpected(written.error());
      }
      *position += *written;
      break;
    }
    default:
      return std::unexpected(FormatError::invalid(kWhat, fmt::format("unknown method {}", header.method)));
  }
  const std::size_t produced = *position - start;
  if (produced != header.decoded_length) {
    return std::unexpected(FormatError::invalid(
        kWhat, fmt::format("decompressed {} bytes, header says {}", produced, header.decoded_length)));
  }
  return {};
}

bool is_device_stem(std::string_view stem) {
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  if (std::find(std::begin(kDevices), std::end(kDevices), stem) != std::end(kDevices)) {
    return true;
  }
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) {
    return false;
  }
  const auto number = stem.substr(3);
  if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') {
    return true;
  }
  // The superscript digits one, two and three, as UTF-8.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool safe_component(std::string_view component) {
  if (component.empty() || component == "." || component == "..") {
    return false;
  }
  if (component.back() == ' ' || component.back() == '.') {
    return false;
  }
  for (const char c : component) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return !is_device_stem(zarn_base::ascii_upper(component.substr(0, component.find('.'))));
}

}  // namespace

bool safe_entry_name(std::string_view name) {
  for (;;) {
    const auto separator = name.find_first_of("/\\");
    if (!safe_component(name.substr(0, separator))) {
      return false;
    }
    if (separator == std::string_view::npos) {
      return true;
    }
    name.remove_prefix(separator + 1);
  }
}

std::expected<HpiArchive, FormatError> HpiArchive::open(const std::filesystem::path& path) {
  auto mapped = zarn_base::MappedFile::open(path);
  if (!mapped) {
    return std::unexpected(FormatError(mapped.error()));
  }
  return from_backing(path, Backing(std::move(*mapped)));
}

std::expected<HpiArchive, FormatError> HpiArchive::from_backing(std::filesystem::path path, Backing backing) {
  const ByteView data = std::visit(
      [](const auto& held) -> ByteView {
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, Bytes>) {
          return held;
        } else {
          return held.bytes();
        }
      },
      backing);
  if (data.size() < kHeaderBytes) {
    return std::unexpected(FormatError::invalid(kWhatHeader, "file too small"));
  }
  const auto marker = bin::load_le<std::uint32_t>(data.data());
  const auto version = bin::load_le<std::uint32_t>(data.data() + 4);
  const auto directory_end = bin::load_le<std::uint32_t>(data.data() + 8);
  const auto header_key = bin::load_le<std::uint32_t>(data.data() + 12);
  const auto directory_start = bin::load_le<std::uint32_t>(data.data() + 16);
  if (marker != kMarkerHapi) {
    return std::unexpected(FormatError::invalid(kWhatHeader, fmt::format("bad marker {:#010x}", marker)));
  }
  if (version == kVersionBank) {
    return std::unexpected(FormatError::invalid(kWhatHeader, "saved-game BANK files are not archives"));
  }
  if (version != kVersionArchive) {
    return std::unexpected(FormatError::invalid(
        kWhatHeader,
        fmt::format("unsupported version {:#010x} (Zarn:Ostrel archives are not supported)", version)));
  }
  if (directory_end > kMaxDirectoryEnd) {
    return std::unexpected(FormatError::invalid(kWhatHeader, "directory exceeds 64 MiB resource limit"));
  }
  if (directory_start < kHeaderBytes || directory_end < directory_start || directory_end > data.size()) {
    return std::unexpected(FormatError::invalid(
        kWhatHeader, fmt::format("directory range {}..{} outside file of {} bytes", directory_start, directory_end,
                                 data.size())));
  }

  const std::optional<std::uint8_t> key =
      header_key == 0 ? std::nullopt : std::optional<std::uint8_t>(key_byte(header_key));
  // The directory block is copied to a buffer of directory-end bytes, so every offset the directory
  // holds indexes the buffer directly; the bytes before the block stay zero.
  Bytes directory(directory_end);
  std::copy(data.begin() + directory_start, data.begin() + directory_end, directory.begin() + directory_start);
  if (key) {
    unscramble(directory.data() + directory_start, directory_end - directory_start, directory_start, *key);
  }

  DirectoryWalk walk(directory);
  if (auto walked = walk.walk(directory_start, 0, {}); !walked) {
    return std::unexpected(walked.error());
  }
  std::vector<HpiFile> files = walk.take_files();

  // Compressed entries may not share their data: with the per-chunk output limit this bounds what
  // any read can produce.
  std::unordered_set<std::uint32_t> compressed_offsets;
  for (const auto& file : files) {
    if (file.compression != kStored && file.size != 0 && !compressed_offsets.insert(file.offset).second) {
      return std::unexpected(FormatError::invalid(kWhatDirectory, "compressed entries share their data"));
    }
  }
  return HpiArchive(std::move(path), std::move(backing), std::move(files), key);
}

ByteView HpiArchive::bytes() const {
  if (const auto* owned = std::get_if<Bytes>(&backing_)) {
    return *owned;
  }
  return std::get<zarn_base::MappedFile>(backing_).bytes();
}

std::expected<Bytes, FormatError> HpiArchive::read(const HpiFile& entry) const {
  if (entry.size > kMaxFileBytes) {
    return std::unexpected(FormatError::invalid("HPI file", "decoded size exceeds 256 MiB"));
  }
  const ByteView data = bytes();
  if (entry.compression == kStored) {
    auto stored = bin::table(data, entry.offset, entry.size, 1);
    if (!stored) {
      return std::unexpected(FormatError::eof(entry.offset, entry.size));
    }
    Bytes out(stored->begin(), stored->end());
    if (key_) {
      unscramble(out.data(), out.size(), entry.offset, *key_);
    }
    return out;
  }

  const std::uint64_t chunk_count = (std::uint64_t{entry.size} + kChunkBytes - 1) / kChunkBytes;
  auto length_table = bin::table(data, entry.offset, chunk_count, 4);
  if (!length_table) {
    return std::unexpected(FormatError::eof(entry.offset, 4 * chunk_count));
  }
  if (chunk_count == 0) {
    return Bytes{};
  }
  std::vector<std::uint32_t> lengths(chunk_count);
  {
    Bytes raw(length_table->begin(), length_table->end());
    if (key_) {
      unscramble(raw.data(), raw.size(), entry.offset, *key_);
    }
    for (std::size_t j = 0; j < chunk_count; ++j) {
      lengths[j] = bin::load_le<std::uint32_t>(raw.data() + 4 * j);
    }
  }

  // The whole length table is checked before any chunk is decoded, so a damaged archive fails
  // before doing work.
  const std::uint64_t chunks_start = std::uint64_t{entry.offset} + 4 * chunk_count;
  std::uint64_t chunk_offset = chunks_start;
  for (const std::uint32_t length : lengths) {
    if (length < kMinChunkLength || length > kMaxChunkLength) {
      return std::unexpected(FormatError::invalid("HPI chunk", "compressed chunk size exceeds resource limit"));
    }
    if (chunk_offset + length > data.size()) {
      return std::unexpected(FormatError::eof(chunk_offset, length));
    }
    chunk_offset += length;
  }

  // One spare byte past the declared size: a zlib stream is given one byte more room than its
  // chunk declares, so an oversized stream is caught without writing out of bounds.
  Bytes out(std::size_t{entry.size} + 1);
  std::size_t position = 0;
  Bytes work;
  Inflater inflater;
  chunk_offset = chunks_start;
  for (std::size_t j = 0; j < chunk_count; ++j) {
    const std::uint32_t length = lengths[j];
    work.assign(data.begin() + static_cast<std::ptrdiff_t>(chunk_offset),
                data.begin() + static_cast<std::ptrdiff_t>(chunk_offset + length));
    if (key_) {
      unscramble(work.data(), work.size(), chunk_offset, *key_);
    }
    auto decoded = decode_chunk(work, entry.size - position, out.data(), &position, inflater);
    if (!decoded) {
      const auto file_name = path_.filename();
      const std::string archive = file_name.empty() || file_name == "." || file_name == ".."
                                      ? zarn_base::utf8_lossy(path_.native())
                                      : zarn_base::utf8_lossy(file_name.native());
      return std::unexpected(FormatError::invalid(
          "HPI chunk", fmt::format("{} chunk {} of '{}': {}", archive, j, entry.path, decoded.error().message())));
    }
    chunk_offset += length;
  }
  if (position != entry.size) {
    return std::unexpected(FormatError::invalid(
        "HPI file", fmt::format("'{}' decompressed to {} bytes, expected {}", entry.path, position, entry.size)));
  }
  out.resize(position);
  return out;
}

}  // namespace zarn_formats::hpi
