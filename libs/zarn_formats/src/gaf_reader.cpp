#include "zarn_formats/gaf/reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "gaf_layout.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_formats/bin.hpp"
#include "zarn_formats/gaf.hpp"

namespace zarn_formats::gaf::reader {
namespace {

using layout::kWhat;

// The allowance of a file: this many units of work per byte, and never less than the decode budget.
constexpr std::uint64_t kWorkPerFileByte = 16;
constexpr std::uint64_t kMinAllowance = kDecodeBudgetBytes;
// What opening charges per frame record, on top of the name.
constexpr std::uint64_t kOpenRecordCost = 32;
// A weight this close to 1 is taken as whole, so rounding never leaves a sliver for the next column.
constexpr double kWholeWeight = 0.999999;
constexpr std::size_t kChannels = 4;  // red, green, blue, coverage

FormatError unexpected_frame_header() {
  return FormatError::invalid(kWhat, "frame header does not match the file");
}

double srgb_to_linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// The byte of a linear-light value in 0 to 1: round(255 * srgb(v)), found among the 255 values of v
// at which the rounded byte steps up, starting from the byte at the value's bucket. The same
// result as converting each value, without a power per pixel.
class LinearToByte {
 public:
  LinearToByte() {
    for (std::size_t k = 1; k <= 255; ++k) steps_[k - 1] = srgb_to_linear((static_cast<double>(k) - 0.5) / 255.0);
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
      const double start = static_cast<double>(bucket) / kBuckets;
      first_[bucket] =
          static_cast<std::uint8_t>(std::upper_bound(steps_.begin(), steps_.end(), start) - steps_.begin());
    }
  }
  std::uint8_t operator()(double linear) const {
    const auto bucket = std::min<std::size_t>(kBuckets - 1, static_cast<std::size_t>(linear * kBuckets));
    std::size_t byte = first_[bucket];
    while (byte < steps_.size() && linear >= steps_[byte]) ++byte;
    return static_cast<std::uint8_t>(byte);
  }

 private:
  static constexpr std::size_t kBuckets = 4096;
  std::array<double, 255> steps_{};
  std::array<std::uint8_t, kBuckets> first_{};
};

std::uint8_t linear_to_byte(double linear) {
  static const LinearToByte convert;
  return convert(linear);
}

std::uint8_t to_byte(double unit) {
  return static_cast<std::uint8_t>(std::min(255.0, std::round(std::clamp(unit, 0.0, 1.0) * 255.0)));
}

// Where each source column (or row) lands: its output index and the part of it that falls there;
// the rest falls in the next output index.
struct Spread {
  std::vector<std::uint32_t> target;
  std::vector<float> weight;
};

Spread spread(std::uint32_t source, std::uint32_t output, double factor) {
  Spread result;
  result.target.resize(source);
  result.weight.resize(source);
  for (std::uint32_t j = 0; j < source; ++j) {
    const double start = j / factor;
    const double cell = std::floor(start);
    const auto target = std::min(zarn_base::saturate_cast<std::uint32_t>(cell), output - 1);
    double weight = factor * (std::min(cell + 1, (j + 1) / factor) - start);
    if (weight >= kWholeWeight || target == output - 1) {
      weight = 1;
    }
    result.target[j] = target;
    result.weight[j] = static_cast<float>(weight);
  }
  return result;
}

}  // namespace

std::expected<Header, FormatError> Header::read(zarn_base::ByteView data, std::uint64_t offset) {
  const auto fields = layout::frame_fields(data, offset, true);
  if (!fields) {
    return std::unexpected(fields.error());
  }
  return Header{.subframes = fields->subframes,
                .data_offset = fields->data_offset,
                .width = fields->width,
                .height = fields->height,
                .x_offset = fields->x_offset,
                .y_offset = fields->y_offset,
                .transparent_index = fields->transparent_index,
                .compressed = fields->compressed != 0};
}

std::expected<Rows, FormatError> Rows::open_at(zarn_base::ByteView data, std::uint64_t offset, std::uint32_t depth) {
  if (depth > kMaxDepth) {
    return std::unexpected(FormatError::invalid(kWhat, "subframe nesting too deep"));
  }
  const auto header = Header::read(data, offset);
  if (!header) {
    return std::unexpected(header.error());
  }
  Rows rows;
  rows.data_ = data;
  rows.width_ = header->width;
  rows.height_ = header->height;
  rows.x_offset_ = header->x_offset;
  rows.y_offset_ = header->y_offset;
  rows.transparent_index_ = header->transparent_index;
  const std::uint64_t pixels = std::uint64_t{header->width} * header->height;
  if (pixels == 0) {
    rows.kind_ = Blank{};
    return rows;
  }
  if (header->subframes > 0) {
    const auto offsets = bin::table(data, header->data_offset, header->subframes, 4);
    if (!offsets) {
      return std::unexpected(offsets.error());
    }
    Subframes subframes;
    subframes.children.reserve(header->subframes);
    for (std::uint32_t i = 0; i < header->subframes; ++i) {
      auto child = open_at(data, bin::load_le<std::uint32_t>(offsets->data() + 4 * i), depth + 1);
      if (!child) {
        return std::unexpected(child.error());
      }
      rows.level_widths_[0] = std::max(rows.level_widths_[0], child->width_);
      for (std::size_t level = 1; level < kScratchLevels; ++level) {
        rows.level_widths_[level] = std::max(rows.level_widths_[level], child->level_widths_[level - 1]);
      }
      subframes.children.push_back(std::move(*child));
    }
    rows.kind_ = std::move(subframes);
    return rows;
  }
  if (header->compressed) {
    if (auto records = bin::table(data, header->data_offset, header->height, 2); !records) {
      return std::unexpected(records.error());
    }
    rows.kind_ = Compressed{header->data_offset};
    return rows;
  }
  if (auto raw = bin::table(data, header->data_offset, pixels, 1); !raw) {
    return std::unexpected(raw.error());
  }
  rows.kind_ = Raw{header->data_offset};
  return rows;
}

std::expected<void, FormatError> Rows::row(std::span<std::uint8_t> pixels, std::span<std::uint8_t> opaque,
                                           std::span<ScratchRow> deeper) {
  const std::uint32_t r = next_row_;
  if (r >= height_) {
    return std::unexpected(FormatError::invalid(kWhat, "a frame read past its last row"));
  }
  if (pixels.size() < width_ || opaque.size() < width_) {
    return std::unexpected(FormatError::invalid(kWhat, "a row buffer shorter than its frame"));
  }
  pixels = pixels.first(width_);
  opaque = opaque.first(width_);
  std::fill(pixels.begin(), pixels.end(), transparent_index_);
  std::fill(opaque.begin(), opaque.end(), std::uint8_t{0});

  if (auto* raw = std::get_if<Raw>(&kind_)) {
    const auto* bytes = zarn_base::as_u8(data_.data() + raw->offset + std::uint64_t{r} * width_);
    for (std::uint32_t i = 0; i < width_; ++i) {
      pixels[i] = bytes[i];
      opaque[i] = bytes[i] != transparent_index_ ? 1 : 0;
    }
  } else if (auto* compressed = std::get_if<Compressed>(&kind_)) {
    const std::uint64_t at = compressed->offset;
    const auto length = bin::u16_at(data_, at);
    if (!length) {
      return std::unexpected(FormatError::eof(at, 2));
    }
    const auto bytes = bin::table(data_, at + 2, *length, 1);
    if (!bytes) {
      return std::unexpected(bytes.error());
    }
    compressed->offset = at + 2 + *length;
    if (auto unpacked = unpack_row(*bytes, pixels, opaque, compressed->offset); !unpacked) {
      return unpacked;
    }
  } else if (auto* subframes = std::get_if<Subframes>(&kind_)) {
    if (deeper.empty()) {
      return std::unexpected(FormatError::invalid(kWhat, "subframe nesting too deep"));
    }
    ScratchRow& scratch = deeper.front();
    for (Rows& child : subframes->children) {
      const std::int64_t wanted = std::int64_t{r} - (std::int64_t{y_offset_} - child.y_offset_);
      if (wanted < 0 || wanted >= child.height_) {
        continue;
      }
      if (scratch.pixels.size() < child.width_ || scratch.opaque.size() < child.width_) {
        return std::unexpected(FormatError::invalid(kWhat, "a row buffer shorter than its frame"));
      }
      while (child.next_row_ <= wanted) {
        if (auto produced = child.row(scratch.pixels, scratch.opaque, deeper.subspan(1)); !produced) {
          return produced;
        }
      }
      const std::int64_t shift = std::int64_t{x_offset_} - child.x_offset_;
      for (std::uint32_t i = 0; i < child.width_; ++i) {
        const std::int64_t column = shift + i;
        if (scratch.opaque[i] == 1 && column >= 0 && column < width_) {
          pixels[static_cast<std::size_t>(column)] = scratch.pixels[i];
          opaque[static_cast<std::size_t>(column)] = 1;
        }
      }
    }
  }
  ++next_row_;
  return {};
}

GafReader::GafReader(std::vector<EntryHeader> entries, zarn_base::ByteView data, std::uint64_t allowance)
    : entries_(std::move(entries)), data_(data), allowance_(allowance) {}

GafReader::GafReader(GafReader&& other) noexcept
    : entries_(std::move(other.entries_)), data_(other.data_), allowance_(other.allowance_.load()) {}

std::expected<GafReader, FormatError> GafReader::open(zarn_base::ByteView data) {
  const auto count = layout::entry_count(data);
  if (!count) {
    return std::unexpected(count.error());
  }
  bin::Budget budget(kDecodeBudgetBytes - kEntryCostBytes * *count);
  std::vector<EntryHeader> entries;
  for (std::uint32_t e = 0; e < *count; ++e) {
    auto table = layout::entry_at(data, e, budget, kOpenRecordCost);
    if (!table) {
      return std::unexpected(table.error());
    }
    EntryHeader header{.name = std::move(table->name)};
    header.frames.reserve(table->frame_count);
    for (std::uint32_t f = 0; f < table->frame_count; ++f) {
      const auto* record = table->records.data() + layout::kFrameRecordBytes * f;
      const std::uint64_t offset = bin::load_le<std::uint32_t>(record);
      const auto fields = layout::frame_fields(data, offset, false);
      if (!fields) {
        return std::unexpected(fields.error());
      }
      header.frames.push_back({.offset = offset,
                               .width = fields->width,
                               .height = fields->height,
                               .x_offset = fields->x_offset,
                               .y_offset = fields->y_offset,
                               .table_word = bin::load_le<std::uint32_t>(record + 4),
                               .transparent_index = fields->transparent_index});
    }
    entries.push_back(std::move(header));
  }
  std::uint64_t allowance = 0;
  if (__builtin_mul_overflow(std::uint64_t{data.size()}, kWorkPerFileByte, &allowance)) {
    allowance = std::numeric_limits<std::uint64_t>::max();
  }
  return GafReader(std::move(entries), data, std::max(allowance, kMinAllowance));
}

std::expected<void, FormatError> GafReader::charge_layers(std::uint64_t offset, std::uint32_t depth,
                                                          std::uint64_t& layers) const {
  if (depth > kMaxDepth) {
    return std::unexpected(FormatError::invalid(kWhat, "subframe nesting too deep"));
  }
  const auto header = Header::read(data_, offset);
  if (!header) {
    return std::unexpected(header.error());
  }
  const std::uint64_t pixels = std::uint64_t{header->width} * header->height;
  const std::uint64_t subframes = pixels > 0 ? header->subframes : 0;
  const std::uint64_t cost = pixels + subframes * header->height + 1;
  std::uint64_t left = allowance_.load();
  do {
    if (left < cost) {
      return std::unexpected(FormatError::invalid(kWhat, "frames to decode exceed what the file's size allows"));
    }
  } while (!allowance_.compare_exchange_weak(left, left - cost));

  if (subframes == 0) {
    return {};
  }
  layers += subframes;
  if (layers > kMaxLayers) {
    return std::unexpected(FormatError::invalid(kWhat, fmt::format("a frame made of more than {} layers", kMaxLayers)));
  }
  const auto offsets = bin::table(data_, header->data_offset, subframes, 4);
  if (!offsets) {
    return std::unexpected(offsets.error());
  }
  for (std::uint64_t i = 0; i < subframes; ++i) {
    if (auto charged = charge_layers(bin::load_le<std::uint32_t>(offsets->data() + 4 * i), depth + 1, layers);
        !charged) {
      return charged;
    }
  }
  return {};
}

void emit(std::span<std::uint8_t> rgba, std::uint32_t row, std::span<const float> accumulators,
          double alpha_divisor) {
  const std::size_t width = accumulators.size() / kChannels;
  std::uint8_t* out = rgba.data() + std::size_t{row} * width * kChannels;
  for (std::size_t i = 0; i < width; ++i) {
    const float* entry = accumulators.data() + i * kChannels;
    const double coverage = entry[3];
    std::uint8_t* pixel = out + i * kChannels;
    if (coverage <= 0) {
      std::fill_n(pixel, kChannels, std::uint8_t{0});
      continue;
    }
    for (std::size_t channel = 0; channel < 3; ++channel) {
      pixel[channel] = linear_to_byte(std::clamp(entry[channel] / coverage, 0.0, 1.0));
    }
    pixel[3] = to_byte(coverage / alpha_divisor);
  }
}

std::expected<ReducedFrame, FormatError> GafReader::reduced(const FrameHeader& header, const image::Palette& palette,
                                                            double factor) const {
  if (!(factor >= 1) || !std::isfinite(factor)) {
    return std::unexpected(FormatError::invalid(kWhat, fmt::format("a frame reduced by {}", factor)));
  }
  const auto out_width = zarn_base::saturate_cast<std::uint32_t>(std::ceil(header.width / factor));
  const auto out_height = zarn_base::saturate_cast<std::uint32_t>(std::ceil(header.height / factor));
  if (out_width > kMaxReducedSide || out_height > kMaxReducedSide) {
    return std::unexpected(FormatError::invalid(
        kWhat, fmt::format("a {} x {} frame reduced by {:.2f} is still {} x {}, over {} a side", header.width,
                           header.height, factor, out_width, out_height, kMaxReducedSide)));
  }
  ReducedFrame result{.rgba = std::vector<std::uint8_t>(std::size_t{out_width} * out_height * kChannels, 0),
                      .factor = factor,
                      .width = out_width,
                      .height = out_height,
                      .source_width = header.width,
                      .source_height = header.height,
                      .x_offset = header.x_offset,
                      .y_offset = header.y_offset,
                      .table_word = header.table_word};
  if (out_width == 0 || out_height == 0) {
    return result;
  }

  std::uint64_t layers = 0;
  if (auto charged = charge_layers(header.offset, 0, layers); !charged) {
    return std::unexpected(charged.error());
  }
  auto rows = Rows::open_at(data_, header.offset, 0);
  if (!rows) {
    return std::unexpected(rows.error());
  }
  // The header must be one of this file's: the output was sized from it.
  if (rows->width() != header.width || rows->height() != header.height) {
    return std::unexpected(unexpected_frame_header());
  }

  std::array<ScratchRow, kScratchLevels> scratch;
  for (std::size_t level = 0; level < kScratchLevels; ++level) {
    scratch[level].pixels.resize(rows->level_widths()[level]);
    scratch[level].opaque.resize(rows->level_widths()[level]);
  }
  std::vector<std::uint8_t> pixels(header.width);
  std::vector<std::uint8_t> opaque(header.width);

  std::array<std::array<float, 3>, image::Palette::kColours> linear{};
  for (std::size_t i = 0; i < image::Palette::kColours; ++i) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      linear[i][channel] = static_cast<float>(srgb_to_linear(palette.colours[i][channel] / 255.0));
    }
  }
  const Spread columns = spread(header.width, out_width, factor);
  const Spread source_rows = spread(header.height, out_height, factor);

  const std::size_t row_floats = std::size_t{out_width} * kChannels;
  std::vector<float> current(row_floats, 0.0F);
  std::vector<float> next(row_floats, 0.0F);
  std::vector<float> spread_row(row_floats, 0.0F);
  const double alpha_divisor = factor * factor;
  std::uint32_t out_row = 0;

  for (std::uint32_t k = 0; k < header.height; ++k) {
    if (auto produced = rows->row(pixels, opaque, scratch); !produced) {
      return std::unexpected(produced.error());
    }
    while (out_row < source_rows.target[k]) {
      emit(result.rgba, out_row, current, alpha_divisor);
      std::swap(current, next);
      std::fill(next.begin(), next.end(), 0.0F);
      ++out_row;
    }
    if (std::find(opaque.begin(), opaque.end(), std::uint8_t{1}) == opaque.end()) {
      continue;
    }
    std::fill(spread_row.begin(), spread_row.end(), 0.0F);
    for (std::uint32_t i = 0; i < header.width; ++i) {
      if (opaque[i] != 1) {
        continue;
      }
      const auto& colour = linear[pixels[i]];
      const float weight = columns.weight[i];
      float* cell = spread_row.data() + std::size_t{columns.target[i]} * kChannels;
      cell[0] += colour[0] * weight;
      cell[1] += colour[1] * weight;
      cell[2] += colour[2] * weight;
      cell[3] += weight;
      if (weight < 1) {
        const float rest = 1 - weight;
        cell[4] += colour[0] * rest;
        cell[5] += colour[1] * rest;
        cell[6] += colour[2] * rest;
        cell[7] += rest;
      }
    }
    const float row_weight = source_rows.weight[k];
    if (row_weight > 0) {
      for (std::size_t i = 0; i < row_floats; ++i) {
        current[i] += spread_row[i] * row_weight;
      }
    }
    if (1 - row_weight > 0) {
      const float rest = 1 - row_weight;
      for (std::size_t i = 0; i < row_floats; ++i) {
        next[i] += spread_row[i] * rest;
      }
    }
  }
  emit(result.rgba, out_row, current, alpha_divisor);
  if (out_row + 1 < out_height) {
    emit(result.rgba, out_row + 1, next, alpha_divisor);
  }
  return result;
}

}  // namespace zarn_formats::gaf::reader
