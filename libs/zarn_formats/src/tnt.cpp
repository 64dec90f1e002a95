#include "zarn_formats/tnt.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "zarn_base/text.hpp"
#include "zarn_formats/bin.hpp"

namespace zarn_formats::tnt {
namespace {

constexpr std::string_view kWhat = "TNT";
constexpr std::uint32_t kVersion = 0x2000;
constexpr std::uint64_t kHeaderBytes = 64;
constexpr std::uint64_t kMarkerOffset = 60;
constexpr std::string_view kMarker = "SVCF";
constexpr std::uint64_t kCellBytes = 4;            // height, feature (2 bytes), mark
constexpr std::uint64_t kNameRecordBytes = 132;    // slot number, then the name field
constexpr std::uint64_t kNameFieldBytes = 128;
constexpr std::uint64_t kMinimapBlockBytes = std::uint64_t{kMinimapSide} * kMinimapSide;
constexpr std::uint64_t kMinimapRecordBytes = 8 + kMinimapBlockBytes;  // width, height, block
constexpr std::uint64_t kMaxFileBytes = 1ull << 31;                    // offsets are signed 32-bit
constexpr std::uint32_t kCellPixels = 16;
// The indices that a minimap never takes when built: the filler values.
constexpr std::uint8_t kFillerBorder = 100;
constexpr std::uint8_t kFillerBlack = 0;
constexpr std::uint32_t kMaxSamplesPerSide = 8;

struct Header {
  std::int32_t width = 0, height = 0;
  std::uint64_t tile_index_offset = 0, attribute_offset = 0, graphics_offset = 0;
  std::int32_t tile_count = 0, name_count = 0;
  std::uint64_t names_offset = 0;
  std::int32_t sea_level = 0;
  std::uint64_t minimap_offset = 0;
};

// A negative offset can address nothing: it becomes the largest unsigned value.
std::uint64_t as_offset(std::int32_t stored) {
  return stored < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(stored);
}

bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t file_bytes) {
  std::uint64_t end = 0;
  return !__builtin_add_overflow(offset, size, &end) && end <= file_bytes;
}

std::expected<Header, FormatError> read_header(zarn_base::ByteView data) {
  Header h;
  std::int32_t fields[8] = {};
  for (std::size_t i = 0; i < 8; ++i) {
    const auto value = bin::i32_at(data, 12 + 4 * i);
    if (!value) {
      return std::unexpected(value.error());
    }
    fields[i] = *value;
  }
  h.tile_index_offset = as_offset(fields[0]);
  h.attribute_offset = as_offset(fields[1]);
  h.graphics_offset = as_offset(fields[2]);
  h.tile_count = fields[3];
  h.name_count = fields[4];
  h.names_offset = as_offset(fields[5]);
  h.sea_level = fields[6];
  h.minimap_offset = as_offset(fields[7]);
  return h;
}

bool row_is(const image::IndexedImage& picture, std::uint32_t row, std::uint32_t columns, std::uint8_t value) {
  const auto* start = picture.pixels.data() + std::size_t{row} * picture.width;
  return std::all_of(start, start + columns, [&](std::uint8_t p) { return p == value; });
}

bool column_is(const image::IndexedImage& picture, std::uint32_t column, std::uint32_t rows, std::uint8_t value) {
  for (std::uint32_t y = 0; y < rows; ++y) {
    if (picture.pixels[std::size_t{y} * picture.width + column] != value) {
      return false;
    }
  }
  return true;
}

image::IndexedImage top_left(const image::IndexedImage& picture, std::uint32_t width, std::uint32_t height) {
  image::IndexedImage out(width, height, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::copy_n(picture.pixels.begin() + std::ptrdiff_t(std::size_t{y} * picture.width), width,
                out.pixels.begin() + std::ptrdiff_t(std::size_t{y} * width));
  }
  std::fill(out.opaque.begin(), out.opaque.end(), 1);
  return out;
}

// The visible part of the map in pixels (the classic game hides a border of cells) and the
// minimap size that keeps its proportions within 252 x 252.
struct MinimapFrame {
  std::uint64_t visible_width = 0, visible_height = 0;  // pixels
  std::uint32_t width = 0, height = 0;                   // minimap pixels
};

MinimapFrame minimap_frame(const TntMap& map) {
  const std::uint64_t cells_across = map.width < 4 ? 1 : map.width - 2;
  const std::uint64_t cells_down = map.height < 10 ? 1 : map.height - 8;
  MinimapFrame frame;
  frame.visible_width = kCellPixels * cells_across;
  frame.visible_height = kCellPixels * cells_down;
  const auto scaled = [](std::uint64_t part, std::uint64_t whole) {
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(kMinimapSide * part / whole, 1, kMinimapSide));
  };
  if (cells_across < cells_down) {
    frame.height = kMinimapSide;
    frame.width = scaled(cells_across, cells_down);
  } else {
    frame.width = kMinimapSide;
    frame.height = scaled(cells_down, cells_across);
  }
  return frame;
}

// The palette index of the map's ground picture at pixel (x, y).
std::uint8_t map_pixel(const TntMap& map, std::uint64_t x, std::uint64_t y) {
  const std::uint64_t slot = x / kTilePixels + std::uint64_t{map.width / 2} * (y / kTilePixels);
  const std::uint64_t tile = slot < map.tile_indices.size() ? map.tile_indices[slot] : 0;
  if (tile >= map.tiles.size()) {
    return 0;
  }
  return map.tiles[tile][(y % kTilePixels) * kTilePixels + x % kTilePixels];
}

// The sampled source positions of output pixel `index` of `count` over `extent` pixels.
std::vector<std::uint64_t> sample_positions(std::uint64_t index, std::uint64_t count, std::uint64_t extent) {
  const std::uint64_t first = index * extent / count;
  const std::uint64_t last = std::max((index + 1) * extent / count, first + 1);
  const std::uint64_t step = std::max<std::uint64_t>((last - first + kMaxSamplesPerSide - 1) / kMaxSamplesPerSide, 1);
  std::vector<std::uint64_t> positions;
  for (std::uint64_t at = first; at < last; at += step) {
    positions.push_back(at);
  }
  return positions;
}

// The palette index nearest to `colour`, never a filler index; the lower index wins a tie.
std::uint8_t nearest_index(const image::Palette& palette, const image::Rgb& colour) {
  std::uint32_t best_distance = std::numeric_limits<std::uint32_t>::max();
  std::uint8_t best = 1;
  for (std::size_t i = 0; i < image::Palette::kColours; ++i) {
    if (i == kFillerBlack || i == kFillerBorder) {
      continue;
    }
    std::uint32_t distance = 0;
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const int delta = int{palette.colours[i][channel]} - int{colour[channel]};
      distance += static_cast<std::uint32_t>(delta * delta);
    }
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<std::uint8_t>(i);
    }
  }
  return best;
}


// The name as single bytes (ISO 8859-1), or nothing when a character does not fit in one byte or
// the text is not valid UTF-8.
std::optional<std::string> to_single_bytes(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const auto lead = static_cast<unsigned char>(name[at]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++at;
      continue;
    }
    if ((lead != 0xC2 && lead != 0xC3) || at + 1 >= name.size() ||
        (static_cast<unsigned char>(name[at + 1]) & 0xC0) != 0x80) {
      return std::nullopt;
    }
    out.push_back(static_cast<char>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(name[at + 1]) & 0x3F)));
    at += 2;
  }
  return out;
}

// The name's bytes in its 128-byte field: at most 127 single bytes and no zero byte.
std::optional<std::string> stored_name(std::string_view name) {
  auto single = to_single_bytes(name);
  if (!single || single->size() >= kNameFieldBytes || single->find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return single;
}

template <class T>
void put_le(zarn_base::Bytes& out, std::size_t at, T value) {
  std::memcpy(out.data() + at, &value, sizeof(T));
}

}  // namespace

std::expected<TntMap, FormatError> TntMap::parse(zarn_base::ByteView data) {
  const std::uint64_t n = data.size();
  const auto version = bin::u32_at(data, 0);
  if (!version) {
    return std::unexpected(version.error());
  }
  if (*version != kVersion) {
    return std::unexpected(FormatError::invalid(kWhat, fmt::format("unsupported version {:#x}", *version)));
  }
  const auto width = bin::i32_at(data, 4);
  if (!width) {
    return std::unexpected(width.error());
  }
  const auto height = bin::i32_at(data, 8);
  if (!height) {
    return std::unexpected(height.error());
  }
  const auto good_side = [](std::int32_t side) {
    return side >= 1 && side % 2 == 0 && side <= static_cast<std::int32_t>(kMaxCells);
  };
  if (!good_side(*width) || !good_side(*height)) {
    return std::unexpected(FormatError::invalid(kWhat, fmt::format("bad size {}x{}", *width, *height)));
  }
  const auto header = read_header(data);
  if (!header) {
    return std::unexpected(header.error());
  }
  const Header& h = *header;
  if (h.tile_count <= 0) {
    return std::unexpected(FormatError::invalid(kWhat, "map has no graphic tiles"));
  }

  TntMap map;
  map.width = static_cast<std::uint32_t>(*width);
  map.height = static_cast<std::uint32_t>(*height);
  const std::uint64_t cells = std::uint64_t{map.width} * map.height;
  const std::uint64_t tile_positions = std::uint64_t{map.width / 2} * (map.height / 2);
  const std::uint64_t tile_count = std::min<std::uint64_t>(static_cast<std::uint64_t>(h.tile_count), kMaxTiles);
  const std::uint64_t name_count = h.name_count < 0 ? 0 : static_cast<std::uint64_t>(h.name_count);

  // The last cell's mark byte may lie past the end of the file.
  if (!fits(h.tile_index_offset, 2 * tile_positions, n) || !fits(h.attribute_offset, kCellBytes * cells - 1, n) ||
      !fits(h.graphics_offset, kTileBytes * tile_count, n) || !fits(h.names_offset, kNameRecordBytes * name_count, n)) {
    return std::unexpected(FormatError::invalid(
        kWhat, fmt::format("{}x{} map, {} tiles and {} features do not fit in {} bytes", map.width, map.height,
                           tile_count, name_count, n)));
  }
  const bool marked = n >= kHeaderBytes && zarn_base::as_chars(data.subspan(kMarkerOffset, kMarker.size())) == kMarker;

  const std::byte* indices = data.data() + h.tile_index_offset;
  map.tile_indices.resize(tile_positions);
  for (std::uint64_t i = 0; i < tile_positions; ++i) {
    const auto tile = bin::load_le<std::uint16_t>(indices + 2 * i);
    map.tile_indices[i] = tile < tile_count ? tile : 0;
  }

  const auto* attributes = zarn_base::as_u8(data.data() + h.attribute_offset);
  map.heights.resize(cells);
  map.features.resize(cells);
  bool any_mark = false;
  if (marked) {
    map.marks.resize(cells);
  }
  for (std::uint64_t i = 0; i < cells; ++i) {
    const auto* cell = attributes + kCellBytes * i;
    map.heights[i] = cell[0];
    map.features[i] = bin::load_le<std::uint16_t>(reinterpret_cast<const std::byte*>(cell + 1));
    if (marked) {
      const bool inside = h.attribute_offset + kCellBytes * i + 3 < n;
      map.marks[i] = inside ? cell[3] : 0;
      any_mark = any_mark || map.marks[i] != 0;
    }
  }
  if (!any_mark) {
    map.marks.clear();
    map.marks.shrink_to_fit();
  }

  map.tiles.resize(tile_count);
  for (std::uint64_t t = 0; t < tile_count; ++t) {
    std::memcpy(map.tiles[t].data(), data.data() + h.graphics_offset + kTileBytes * t, kTileBytes);
  }

  map.feature_names.resize(name_count);
  for (std::uint64_t i = 0; i < name_count; ++i) {
    const std::uint64_t record = h.names_offset + kNameRecordBytes * i;
    const std::uint32_t slot = bin::load_le<std::uint32_t>(data.data() + record);
    auto name = bin::fixed_str(data, record + 4, kNameFieldBytes);
    map.feature_names[slot < name_count ? slot : i] = std::move(name).value();
  }

  map.sea_level = h.sea_level;

  std::optional<image::IndexedImage> stored;
  if (h.minimap_offset >= kHeaderBytes) {
    if (auto picture = parse_minimap(data, h.minimap_offset); picture && picture->width > 0 && picture->height > 0) {
      stored = std::move(*picture);
    }
  }
  map.minimap = stored ? crop_minimap(*stored, map.width, map.height) : map.sample_minimap();
  return map;
}

std::expected<image::IndexedImage, FormatError> parse_minimap(zarn_base::ByteView data, std::uint64_t offset) {
  const auto width = bin::i32_at(data, offset);
  if (!width) {
    return std::unexpected(width.error());
  }
  // The width fitted, so offset + 8 cannot overflow.
  const auto height = bin::i32_at(data, offset + 4);
  if (!height) {
    return std::unexpected(height.error());
  }
  const auto block = bin::table(data, offset + 8, kMinimapBlockBytes, 1);
  if (!block) {
    return std::unexpected(block.error());
  }
  const auto clamp_side = [](std::int32_t side) {
    return static_cast<std::uint32_t>(std::clamp<std::int32_t>(side, 0, kMinimapSide));
  };
  const std::uint32_t picture_width = clamp_side(*width);
  const std::uint32_t picture_height = clamp_side(*height);
  image::IndexedImage picture(picture_width, picture_height, 0);
  const auto* rows = zarn_base::as_u8(block->data());
  for (std::uint32_t y = 0; y < picture_height; ++y) {
    std::copy_n(rows + std::size_t{y} * kMinimapSide, picture_width,
                picture.pixels.begin() + std::ptrdiff_t(std::size_t{y} * picture_width));
  }
  std::fill(picture.opaque.begin(), picture.opaque.end(), 1);
  return picture;
}

image::IndexedImage crop_minimap(const image::IndexedImage& picture, std::uint32_t map_width,
                                 std::uint32_t map_height) {
  const std::uint32_t w = picture.width;
  const std::uint32_t h = picture.height;
  if (map_width == 0 || map_height == 0 || w == 0 || h == 0 || picture.pixels.size() != std::size_t{w} * h) {
    return picture;
  }
  const std::uint8_t corner = picture.pixels.back();
  if (corner != kFillerBlack && corner != kFillerBorder) {
    return picture;
  }
  if (!row_is(picture, h - 1, w, corner) && !column_is(picture, w - 1, h, corner)) {
    return picture;
  }
  // The size the map's proportions give, in integer arithmetic.
  std::uint64_t expected_width = w;
  std::uint64_t expected_height = h;
  if (map_width < map_height) {
    expected_width = std::uint64_t{map_width} * h / map_height;
  } else {
    expected_height = std::uint64_t{map_height} * w / map_width;
  }
  const std::uint64_t min_rows = std::max<std::uint64_t>(9 * expected_height / 10, 1);
  const std::uint64_t min_columns = std::max<std::uint64_t>(9 * expected_width / 10, 1);
  std::uint32_t rows = h;
  while (rows > min_rows && row_is(picture, rows - 1, w, corner)) {
    --rows;
  }
  std::uint32_t columns = w;
  while (columns > min_columns && column_is(picture, columns - 1, rows, corner)) {
    --columns;
  }
  if (rows == h && columns == w) {
    return picture;
  }
  return top_left(picture, columns, rows);
}

std::uint8_t minimap_filler(const image::IndexedImage& picture) {
  const std::uint32_t w = picture.width;
  const std::uint32_t h = picture.height;
  if (w == 0 || h == 0 || (w == kMinimapSide && h == kMinimapSide) || picture.pixels.size() != std::size_t{w} * h) {
    return kFillerBorder;
  }
  if (row_is(picture, h - 1, w, kFillerBorder) || column_is(picture, w - 1, h, kFillerBorder)) {
    return kFillerBlack;
  }
  return kFillerBorder;
}

image::IndexedImage TntMap::sample_minimap() const {
  const MinimapFrame frame = minimap_frame(*this);
  image::IndexedImage minimap(frame.width, frame.height, 0);
  for (std::uint64_t row = 0; row < frame.height; ++row) {
    const std::uint64_t y = (2 * row + 1) * frame.visible_height / (2 * frame.height);
    for (std::uint64_t column = 0; column < frame.width; ++column) {
      const std::uint64_t x = (2 * column + 1) * frame.visible_width / (2 * frame.width);
      minimap.pixels[row * frame.width + column] = map_pixel(*this, x, y);
    }
  }
  std::fill(minimap.opaque.begin(), minimap.opaque.end(), 1);
  return minimap;
}

image::IndexedImage TntMap::build_minimap(const image::Palette& palette) const {
  const MinimapFrame frame = minimap_frame(*this);
  image::IndexedImage minimap(frame.width, frame.height, 0);
  std::unordered_map<std::uint32_t, std::uint8_t> nearest_of_colour;
  for (std::uint64_t row = 0; row < frame.height; ++row) {
    const auto ys = sample_positions(row, frame.height, frame.visible_height);
    for (std::uint64_t column = 0; column < frame.width; ++column) {
      const auto xs = sample_positions(column, frame.width, frame.visible_width);
      std::uint64_t sums[3] = {};
      for (const auto y : ys) {
        for (const auto x : xs) {
          const image::Rgb& colour = palette.colours[map_pixel(*this, x, y)];
          for (std::size_t channel = 0; channel < 3; ++channel) {
            sums[channel] += colour[channel];
          }
        }
      }
      const std::uint64_t samples = ys.size() * xs.size();
      const image::Rgb average = {static_cast<std::uint8_t>(sums[0] / samples),
                                  static_cast<std::uint8_t>(sums[1] / samples),
                                  static_cast<std::uint8_t>(sums[2] / samples)};
      const std::uint32_t key = (std::uint32_t{average[0]} << 16) | (std::uint32_t{average[1]} << 8) | average[2];
      auto found = nearest_of_colour.find(key);
      if (found == nearest_of_colour.end()) {
        found = nearest_of_colour.emplace(key, nearest_index(palette, average)).first;
      }
      minimap.pixels[row * frame.width + column] = found->second;
    }
  }
  std::fill(minimap.opaque.begin(), minimap.opaque.end(), 1);
  return minimap;
}

std::expected<zarn_base::Bytes, FormatError> TntMap::write() const {
  const auto invalid = [](std::string detail) { return std::unexpected(FormatError::invalid(kWhat, std::move(detail))); };
  if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0 || width > kMaxCells || height > kMaxCells) {
    return invalid(fmt::format("bad size {}x{} (cells, must be even)", width, height));
  }
  const std::uint64_t cells = std::uint64_t{width} * height;
  const std::uint64_t tile_positions = std::uint64_t{width / 2} * (height / 2);
  if (tile_indices.size() != tile_positions || heights.size() != cells || features.size() != cells ||
      (!marks.empty() && marks.size() != cells)) {
    return invalid(fmt::format("grid sizes {} tiles, {} heights, {} features, {} marks do not match {}x{} cells",
                               tile_indices.size(), heights.size(), features.size(), marks.size(), width, height));
  }
  if (tiles.empty() || tiles.size() > kMaxTiles) {
    return invalid(fmt::format("{} tiles", tiles.size()));
  }
  for (const auto tile : tile_indices) {
    if (tile >= tiles.size()) {
      return invalid(fmt::format("tile index {} past the {} tiles", tile, tiles.size()));
    }
  }
  for (const auto feature : features) {
    if (feature < kFirstFeatureMarker && feature >= feature_names.size()) {
      return invalid(fmt::format("feature slot {} past the {} feature names", feature, feature_names.size()));
    }
  }
  // A name that cannot be stored as it is would make the map name a feature that does not exist,
  // so it is refused rather than altered.
  for (const auto& name : feature_names) {
    if (!stored_name(name)) {
      return invalid(fmt::format("feature name {} does not fit", zarn_base::debug_quoted(name)));
    }
  }
  if (minimap.width > kMinimapSide || minimap.height > kMinimapSide ||
      minimap.pixels.size() != std::size_t{minimap.width} * minimap.height) {
    return invalid(
        fmt::format("minimap {}x{} is larger than {}x{}", minimap.width, minimap.height, kMinimapSide, kMinimapSide));
  }
  const std::uint64_t attribute_offset = kHeaderBytes + (2 * tile_positions + 15) / 16 * 16;
  const std::uint64_t graphics_offset = attribute_offset + kCellBytes * cells;
  const std::uint64_t names_offset = graphics_offset + kTileBytes * tiles.size();
  const std::uint64_t minimap_offset = names_offset + kNameRecordBytes * feature_names.size();
  const std::uint64_t total = minimap_offset + kMinimapRecordBytes;
  if (total >= kMaxFileBytes) {
    return invalid(fmt::format("{} bytes is more than a TNT file can address", total));
  }

  const bool any_mark = std::any_of(marks.begin(), marks.end(), [](std::uint8_t mark) { return mark != 0; });
  zarn_base::Bytes out(total, std::byte{0});
  const auto put_i32 = [&](std::size_t at, std::uint64_t value) { put_le(out, at, static_cast<std::int32_t>(value)); };
  put_le(out, 0, kVersion);
  put_i32(4, width);
  put_i32(8, height);
  put_i32(12, kHeaderBytes);
  put_i32(16, attribute_offset);
  put_i32(20, graphics_offset);
  put_i32(24, tiles.size());
  put_i32(28, feature_names.size());
  put_i32(32, names_offset);
  put_le(out, 36, sea_level);
  put_i32(40, minimap_offset);
  put_i32(44, 1);
  if (any_mark) {
    std::memcpy(out.data() + kMarkerOffset, kMarker.data(), kMarker.size());
  }

  for (std::uint64_t i = 0; i < tile_positions; ++i) {
    put_le(out, kHeaderBytes + 2 * i, tile_indices[i]);
  }
  for (std::uint64_t i = 0; i < cells; ++i) {
    const std::size_t cell = attribute_offset + kCellBytes * i;
    out[cell] = std::byte{heights[i]};
    put_le(out, cell + 1, features[i]);
    out[cell + 3] = std::byte{any_mark ? marks[i] : std::uint8_t{0}};
  }
  for (std::size_t t = 0; t < tiles.size(); ++t) {
    std::memcpy(out.data() + graphics_offset + kTileBytes * t, tiles[t].data(), kTileBytes);
  }
  for (std::size_t i = 0; i < feature_names.size(); ++i) {
    const std::size_t record = names_offset + kNameRecordBytes * i;
    put_le(out, record, static_cast<std::uint32_t>(i));
    const std::string name = *stored_name(feature_names[i]);
    std::memcpy(out.data() + record + 4, name.data(), name.size());
  }
  put_i32(minimap_offset, kMinimapSide);
  put_i32(minimap_offset + 4, kMinimapSide);
  const std::size_t block = minimap_offset + 8;
  std::fill_n(out.begin() + std::ptrdiff_t(block), kMinimapBlockBytes, std::byte{minimap_filler(minimap)});
  for (std::uint32_t y = 0; y < minimap.height; ++y) {
    std::memcpy(out.data() + block + std::size_t{y} * kMinimapSide, minimap.pixels.data() + std::size_t{y} * minimap.width,
                minimap.width);
  }
  return out;
}

}  // namespace zarn_formats::tnt
