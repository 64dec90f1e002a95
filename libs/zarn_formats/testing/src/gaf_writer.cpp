#include "zarn_formats/testing/gaf_writer.hpp"

#include <algorithm>
#include <cstring>

namespace zarn_formats::testing {
namespace {

constexpr std::uint32_t kVersion = 0x00010100;
constexpr std::size_t kFrameHeaderBytes = 24;
constexpr std::size_t kMaxSkip = 127;
constexpr std::size_t kMaxSpan = 64;

template <class T>
void put(zarn_base::Bytes& out, std::size_t at, T value) {
  if (out.size() < at + sizeof(T)) {
    out.resize(at + sizeof(T));
  }
  std::memcpy(out.data() + at, &value, sizeof(T));
}

template <class T>
void append(zarn_base::Bytes& out, T value) {
  put(out, out.size(), value);
}

void append_bytes(zarn_base::Bytes& out, const zarn_base::Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Writes the frame (its subframes first) and returns the offset of its header.
std::uint32_t write_frame(zarn_base::Bytes& out, const GafFrameFixture& frame) {
  std::vector<std::uint32_t> children;
  for (const GafFrameFixture& sub : frame.subframes) {
    children.push_back(write_frame(out, sub));
  }
  const std::size_t header = out.size();
  out.resize(header + kFrameHeaderBytes);
  put(out, header, frame.width);
  put(out, header + 2, frame.height);
  put(out, header + 4, frame.x_offset);
  put(out, header + 6, frame.y_offset);
  put(out, header + 8, frame.transparent_index);
  put(out, header + 9, std::uint8_t{frame.compressed ? std::uint8_t{1} : std::uint8_t{0}});
  put(out, header + 10, static_cast<std::uint16_t>(frame.subframes.size()));
  put(out, header + 16, static_cast<std::uint32_t>(out.size()));
  if (!children.empty()) {
    for (const std::uint32_t child : children) {
      append(out, child);
    }
  } else if (frame.compressed) {
    for (std::size_t y = 0; y < frame.height; ++y) {
      const zarn_base::Bytes row =
          y < frame.rows.size() ? frame.rows[y]
          : frame.rows.empty()
              ? compress_row(frame.pixels.data() + y * frame.width,
                             frame.opaque.empty() ? nullptr : frame.opaque.data() + y * frame.width, frame.width)
              : zarn_base::Bytes{};
      append(out, static_cast<std::uint16_t>(row.size()));
      append_bytes(out, row);
    }
  } else {
    for (const std::uint8_t pixel : frame.pixels) {
      append(out, pixel);
    }
  }
  return static_cast<std::uint32_t>(header);
}

}  // namespace

zarn_base::Bytes compress_row(const std::uint8_t* pixels, const std::uint8_t* opaque, std::size_t width) {
  zarn_base::Bytes out;
  const auto is_drawn = [&](std::size_t i) { return opaque == nullptr || opaque[i] != 0; };
  std::size_t x = 0;
  while (x < width) {
    if (!is_drawn(x)) {
      std::size_t count = 0;
      while (x + count < width && !is_drawn(x + count) && count < kMaxSkip) ++count;
      out.push_back(std::byte(static_cast<std::uint8_t>(count << 1 | 1)));
      x += count;
      continue;
    }
    std::size_t repeat = 1;
    while (x + repeat < width && is_drawn(x + repeat) && pixels[x + repeat] == pixels[x] && repeat < kMaxSpan) ++repeat;
    if (repeat >= 3) {
      out.push_back(std::byte(static_cast<std::uint8_t>((repeat - 1) << 2 | 2)));
      out.push_back(std::byte(pixels[x]));
      x += repeat;
      continue;
    }
    std::size_t count = 0;
    while (x + count < width && is_drawn(x + count) && count < kMaxSpan &&
           !(x + count + 2 < width && is_drawn(x + count + 1) && is_drawn(x + count + 2) &&
             pixels[x + count] == pixels[x + count + 1] && pixels[x + count] == pixels[x + count + 2] && count > 0)) {
      ++count;
    }
    out.push_back(std::byte(static_cast<std::uint8_t>((count - 1) << 2)));
    for (std::size_t i = 0; i < count; ++i) out.push_back(std::byte(pixels[x + i]));
    x += count;
  }
  return out;
}

zarn_base::Bytes write_gaf(const std::vector<GafEntryFixture>& entries) {
  zarn_base::Bytes out;
  append(out, kVersion);
  append(out, static_cast<std::uint32_t>(entries.size()));
  append(out, std::uint32_t{0});
  const std::size_t table = out.size();
  out.resize(table + 4 * entries.size());
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const GafEntryFixture& entry = entries[e];
    const std::size_t at = out.size();
    put(out, table + 4 * e, static_cast<std::uint32_t>(at));
    out.resize(at + 40 + 8 * entry.frames.size());
    put(out, at, static_cast<std::uint16_t>(entry.frames.size()));
    put(out, at + 2, std::uint16_t{1});
    std::memcpy(out.data() + at + 8, entry.name.data(), std::min<std::size_t>(entry.name.size(), 32));
    for (std::size_t f = 0; f < entry.frames.size(); ++f) {
      const std::uint32_t frame = write_frame(out, entry.frames[f]);
      put(out, at + 40 + 8 * f, frame);
      put(out, at + 44 + 8 * f, entry.frames[f].table_word);
    }
  }
  return out;
}

GafFrameFixture sample_frame(std::uint16_t width, std::uint16_t height, bool compressed, std::uint8_t seed) {
  GafFrameFixture frame{.width = width, .height = height, .transparent_index = 0, .compressed = compressed};
  frame.pixels.resize(std::size_t{width} * height);
  frame.opaque.resize(frame.pixels.size());
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const bool band = (x + y) % 11 < 2;
      frame.pixels[y * width + x] = band ? 0 : static_cast<std::uint8_t>((x / 3 * 7 + y * 3 + seed) % 251 + 1);
      frame.opaque[y * width + x] = band ? 0 : 1;
    }
  }
  return frame;
}

}  // namespace zarn_formats::testing
