#include "zarn_formats/testing/hpi_writer.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include <zlib.h>

namespace zarn_formats::testing {
namespace {

constexpr std::size_t kChunkBytes = 65536;
constexpr std::size_t kWindow = 4096;

void put_u32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
  }
}

void append_u32(Bytes& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  put_u32(out, out.size() - 4, value);
}

std::uint8_t byte_at(ByteView data, std::size_t i) { return std::to_integer<std::uint8_t>(data[i]); }

Bytes encode_chunk(const HpiWriter::Chunk& wanted, ByteView piece) {
  Bytes encoded;
  if (wanted.payload) {
    encoded = *wanted.payload;
  } else if (wanted.method == 1) {
    encoded = lz77_compress(piece);
  } else if (wanted.method == 2) {
    encoded = zlib_compress(piece);
  } else {
    encoded.assign(piece.begin(), piece.end());
  }
  // Chunk scrambling, the inverse of the reader's (byte - i) XOR i.
  if (wanted.scramble) {
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      const auto plain = std::to_integer<std::uint8_t>(encoded[i]);
      encoded[i] = static_cast<std::byte>(static_cast<std::uint8_t>((plain ^ static_cast<std::uint8_t>(i)) + i));
    }
  }
  std::uint32_t sum = 0;
  for (const auto byte : encoded) {
    sum += std::to_integer<std::uint8_t>(byte);
  }
  Bytes chunk(19);
  put_u32(chunk, 0, wanted.marker.value_or(0x48535153));
  chunk[4] = std::byte{2};
  chunk[5] = static_cast<std::byte>(wanted.method);
  chunk[6] = static_cast<std::byte>(wanted.scramble ? 1 : 0);
  put_u32(chunk, 7, wanted.payload_length.value_or(static_cast<std::uint32_t>(encoded.size())));
  put_u32(chunk, 11, wanted.decoded_length.value_or(static_cast<std::uint32_t>(piece.size())));
  put_u32(chunk, 15, wanted.checksum.value_or(sum));
  chunk.insert(chunk.end(), encoded.begin(), encoded.end());
  return chunk;
}

Bytes encode_file_data(const HpiWriter::File& file) {
  if (file.compression == 0 && file.chunks.empty()) {
    return file.content;
  }
  std::vector<HpiWriter::Chunk> chunks = file.chunks;
  if (chunks.empty()) {
    const std::size_t count = (file.content.size() + kChunkBytes - 1) / kChunkBytes;
    chunks.assign(count, HpiWriter::Chunk{.method = file.compression});
  }
  std::vector<Bytes> encoded;
  for (std::size_t j = 0; j < chunks.size(); ++j) {
    const std::size_t begin = std::min(j * kChunkBytes, file.content.size());
    const std::size_t end = std::min(begin + kChunkBytes, file.content.size());
    encoded.push_back(encode_chunk(chunks[j], ByteView(file.content).subspan(begin, end - begin)));
  }
  Bytes out;
  for (std::size_t j = 0; j < chunks.size(); ++j) {
    append_u32(out, chunks[j].table_length.value_or(static_cast<std::uint32_t>(encoded[j].size())));
  }
  for (const auto& chunk : encoded) {
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

}  // namespace

Bytes lz77_compress(ByteView data) {
  constexpr std::size_t kMinMatch = 3;
  constexpr std::size_t kMaxMatch = 17;
  constexpr std::size_t kMaxDistance = kWindow - 1;
  constexpr std::size_t kHashSize = 1 << 15;
  constexpr int kChainSteps = 32;
  std::vector<std::int64_t> head(kHashSize, -1);
  std::vector<std::int64_t> previous(data.size(), -1);
  const auto hash = [&](std::size_t i) {
    return ((byte_at(data, i) << 10) ^ (byte_at(data, i + 1) << 5) ^ byte_at(data, i + 2)) & (kHashSize - 1);
  };

  Bytes out;
  std::size_t tag_at = 0;
  int item = 8;
  const auto next_item = [&](bool reference) {
    if (item == 8) {
      tag_at = out.size();
      out.push_back(std::byte{0});
      item = 0;
    }
    if (reference) {
      out[tag_at] |= static_cast<std::byte>(1 << item);
    }
    ++item;
  };
  const auto insert = [&](std::size_t i) {
    if (i + kMinMatch <= data.size()) {
      const auto h = hash(i);
      previous[i] = head[h];
      head[h] = static_cast<std::int64_t>(i);
    }
  };

  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t best_length = 0;
    std::size_t best_from = 0;
    if (i + kMinMatch <= data.size()) {
      std::int64_t candidate = head[hash(i)];
      for (int step = 0; step < kChainSteps && candidate >= 0; ++step, candidate = previous[candidate]) {
        const auto from = static_cast<std::size_t>(candidate);
        if (i - from > kMaxDistance) {
          break;
        }
        // Window slot 0 cannot be referenced: offset 0 is the end marker.
        if (((from + 1) & (kWindow - 1)) == 0) {
          continue;
        }
        std::size_t length = 0;
        while (length < kMaxMatch && i + length < data.size() && data[from + length] == data[i + length]) {
          ++length;
        }
        if (length > best_length) {
          best_length = length;
          best_from = from;
        }
      }
    }
    if (best_length >= kMinMatch) {
      next_item(true);
      const auto offset = static_cast<std::uint32_t>((best_from + 1) & (kWindow - 1));
      const std::uint32_t value = (offset << 4) | static_cast<std::uint32_t>(best_length - 2);
      out.push_back(static_cast<std::byte>(value & 0xFF));
      out.push_back(static_cast<std::byte>(value >> 8));
      for (std::size_t n = 0; n < best_length; ++n) {
        insert(i + n);
      }
      i += best_length;
    } else {
      next_item(false);
      out.push_back(data[i]);
      insert(i);
      ++i;
    }
  }
  next_item(true);
  out.push_back(std::byte{0});
  out.push_back(std::byte{0});
  return out;
}

Bytes zlib_compress(ByteView data) {
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  Bytes out(length);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), 6) != Z_OK) {
    throw std::runtime_error("zlib compression failed");
  }
  out.resize(length);
  return out;
}

std::size_t HpiWriter::add_dir() {
  dirs_.emplace_back();
  return dirs_.size() - 1;
}

void HpiWriter::add_dir_entry(std::size_t dir, std::string name, std::size_t child) {
  dirs_.at(dir).push_back(Entry{std::move(name), true, child});
}

std::size_t HpiWriter::add_file_entry(std::size_t dir, std::string name, File file) {
  files_.push_back(std::move(file));
  dirs_.at(dir).push_back(Entry{std::move(name), false, files_.size() - 1});
  return files_.size() - 1;
}

std::size_t HpiWriter::add(std::string_view path, ByteView content, std::uint8_t compression) {
  std::size_t dir = 0;
  for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/')) {
    const std::string name(path.substr(0, slash));
    path.remove_prefix(slash + 1);
    const auto& entries = dirs_[dir];
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const Entry& entry) { return entry.is_dir && entry.name == name; });
    if (found != entries.end()) {
      dir = found->target;
    } else {
      const std::size_t child = add_dir();
      add_dir_entry(dir, name, child);
      dir = child;
    }
  }
  return add_file_entry(dir, std::string(path), File{.content = Bytes(content.begin(), content.end()),
                                                     .compression = compression});
}

std::size_t HpiWriter::add(std::string_view path, std::string_view content, std::uint8_t compression) {
  return add(path, zarn_base::as_bytes(content), compression);
}

Bytes HpiWriter::build() const {
  constexpr std::size_t kHeader = 20;
  Bytes out(kHeader);
  // Directory block: every directory record first (the root at the directory start), then each
  // directory's entry table, names and file records.
  std::vector<std::size_t> record_at(dirs_.size());
  for (std::size_t d = 0; d < dirs_.size(); ++d) {
    record_at[d] = out.size();
    out.resize(out.size() + 8);
  }
  struct FileRecord {
    std::size_t at;
    std::size_t file;
  };
  std::vector<FileRecord> records;
  for (std::size_t d = 0; d < dirs_.size(); ++d) {
    const auto& entries = dirs_[d];
    const std::size_t table_at = out.size();
    put_u32(out, record_at[d], static_cast<std::uint32_t>(entries.size()));
    put_u32(out, record_at[d] + 4, static_cast<std::uint32_t>(table_at));
    out.resize(out.size() + 9 * entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
      const std::size_t entry_at = table_at + 9 * e;
      put_u32(out, entry_at, static_cast<std::uint32_t>(out.size()));
      const auto name = zarn_base::as_bytes(entries[e].name);
      out.insert(out.end(), name.begin(), name.end());
      out.push_back(std::byte{0});
      out[entry_at + 8] = std::byte{entries[e].is_dir ? std::uint8_t{1} : std::uint8_t{0}};
      if (entries[e].is_dir) {
        put_u32(out, entry_at + 4, static_cast<std::uint32_t>(record_at.at(entries[e].target)));
      } else {
        put_u32(out, entry_at + 4, static_cast<std::uint32_t>(out.size()));
        records.push_back(FileRecord{out.size(), entries[e].target});
        out.resize(out.size() + 9);
      }
    }
  }
  const std::size_t end_of_directory = out.size();

  std::vector<std::uint32_t> data_at(files_.size());
  for (std::size_t f = 0; f < files_.size(); ++f) {
    data_at[f] = static_cast<std::uint32_t>(out.size());
    const Bytes data = encode_file_data(files_[f]);
    out.insert(out.end(), data.begin(), data.end());
  }
  for (const auto& record : records) {
    const File& file = files_[record.file];
    std::uint32_t offset = data_at[record.file];
    if (file.same_data_as) offset = data_at.at(*file.same_data_as);
    if (file.offset) offset = *file.offset;
    put_u32(out, record.at, offset);
    put_u32(out, record.at + 4, file.size.value_or(static_cast<std::uint32_t>(file.content.size())));
    out[record.at + 8] = static_cast<std::byte>(file.compression);
  }

  put_u32(out, 0, marker);
  put_u32(out, 4, version);
  put_u32(out, 8, directory_end.value_or(static_cast<std::uint32_t>(end_of_directory)));
  put_u32(out, 12, header_key);
  put_u32(out, 16, directory_start.value_or(static_cast<std::uint32_t>(kHeader)));
  if (header_key != 0) {
    const auto key = static_cast<std::uint8_t>(((header_key << 2) | (header_key >> 6)) & 0xFF);
    for (std::size_t p = kHeader; p < out.size(); ++p) {
      out[p] ^= static_cast<std::byte>((p & 0xFF) ^ key);
    }
  }
  return out;
}

}  // namespace zarn_formats::testing
