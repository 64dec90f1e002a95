#include "zarn_formats/gaf.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "gaf_layout.hpp"

namespace zarn_formats::gaf {
namespace layout {

std::expected<std::uint32_t, FormatError> entry_count(zarn_base::ByteView data) {
  const auto version = bin::u32_at(data, 0);
  if (!version) {
    return std::unexpected(version.error());
  }
  if (*version != kVersion) {
    return std::unexpected(FormatError::invalid(kWhat, fmt::format("bad version {:#010x}", *version)));
  }
  const auto count = bin::u32_at(data, 4);
  if (!count) {
    return std::unexpected(count.error());
  }
  // Every entry takes four bytes of the offset table, so a count beyond a quarter of the file is
  // refused before anything is sized from it.
  if (*count > data.size() / 4) {
    return std::unexpected(FormatError::invalid(kWhat, fmt::format("implausible entry count {}", *count)));
  }
  if (auto offsets = bin::table(data, kEntryTableOffset, *count, 4); !offsets) {
    return std::unexpected(offsets.error());
  }
  if (*count > kMaxEntries) {
    return std::unexpected(FormatError::invalid(kWhat, "decoded content exceeds resource limit"));
  }
  return *count;
}

std::expected<EntryTable, FormatError> entry_at(zarn_base::ByteView data, std::uint32_t index, bin::Budget& budget,
                                                std::uint64_t record_cost) {
  const std::uint64_t entry = bin::load_le<std::uint32_t>(data.data() + kEntryTableOffset + 4 * std::uint64_t{index});
  const auto frame_count = bin::u16_at(data, entry);
  if (!frame_count) {
    return std::unexpected(frame_count.error());
  }
  auto name = bin::fixed_str(data, entry + kEntryNameOffset, kEntryNameBytes);
  if (!name) {
    return std::unexpected(name.error());
  }
  if (auto taken = budget.take(name->size(), kWhat); !taken) {
    return std::unexpected(taken.error());
  }
  const auto records = bin::table(data, entry + kFrameTableOffset, *frame_count, kFrameRecordBytes);
  if (!records) {
    return std::unexpected(records.error());
  }
  if (auto taken = budget.take(record_cost * *frame_count, kWhat); !taken) {
    return std::unexpected(taken.error());
  }
  return EntryTable{std::move(*name), *records, *frame_count};
}

std::expected<FrameFields, FormatError> frame_fields(zarn_base::ByteView data, std::uint64_t offset, bool all) {
  FrameFields fields;
  std::uint64_t failed_at = 0;
  std::uint64_t failed_width = 0;
  // Reads one field unless an earlier one failed; remembers the first that does not fit.
  const auto next = [&](std::uint64_t at, auto& field) {
    if (failed_width != 0) {
      return;
    }
    constexpr std::uint64_t width = sizeof(field);
    const std::uint64_t start = offset + at;
    if (start > data.size() || data.size() - start < width) {
      failed_at = start;
      failed_width = width;
      return;
    }
    field = bin::load_le<std::remove_reference_t<decltype(field)>>(data.data() + start);
  };
  next(0, fields.width);
  next(2, fields.height);
  next(4, fields.x_offset);
  next(6, fields.y_offset);
  next(8, fields.transparent_index);
  if (all) {
    next(9, fields.compressed);
    next(10, fields.subframes);
    next(16, fields.data_offset);
  }
  if (failed_width != 0) {
    return std::unexpected(FormatError::eof(failed_at, failed_width));
  }
  return fields;
}

}  // namespace layout

namespace {

using layout::kWhat;

// What one frame costs the budget: its header, its row bookkeeping, its pixels and their flags.
constexpr std::uint64_t kFrameCostBytes = 72;
constexpr std::uint64_t kRecordCostBytes = 72;

void composite(image::IndexedImage& target, std::int32_t x_offset, std::int32_t y_offset, const GafFrame& sub) {
  const std::int64_t column_shift = std::int64_t{x_offset} - sub.x_offset;
  const std::int64_t row_shift = std::int64_t{y_offset} - sub.y_offset;
  for (std::uint32_t j = 0; j < sub.image.height; ++j) {
    const std::int64_t row = row_shift + j;
    if (row < 0 || row >= target.height) {
      continue;
    }
    const std::size_t target_row = static_cast<std::size_t>(row) * target.width;
    const std::size_t source_row = std::size_t{j} * sub.image.width;
    for (std::uint32_t i = 0; i < sub.image.width; ++i) {
      const std::int64_t column = column_shift + i;
      if (column < 0 || column >= target.width || sub.image.opaque[source_row + i] != 1) {
        continue;
      }
      target.pixels[target_row + static_cast<std::size_t>(column)] = sub.image.pixels[source_row + i];
      target.opaque[target_row + static_cast<std::size_t>(column)] = 1;
    }
  }
}

}  // namespace

std::expected<void, FormatError> unpack_row(zarn_base::ByteView row, std::span<std::uint8_t> pixels,
                                            std::span<std::uint8_t> opaque, std::uint64_t end_offset) {
  const auto* bytes = zarn_base::as_u8(row.data());
  const std::size_t length = row.size();
  const std::size_t width = pixels.size();
  std::size_t next_pixel = 0;
  std::size_t at = 0;
  while (at < length && next_pixel < width) {
    const std::uint8_t control = bytes[at];
    if ((control & 1) != 0) {
      next_pixel += control >> 1;  // a skip: those pixels stay transparent
      at += 1;
      continue;
    }
    const std::size_t count = (control >> 2) + 1;
    const std::size_t drawn = std::min(count, width - next_pixel);
    if ((control & 2) != 0) {
      if (at + 1 >= length) {
        return std::unexpected(FormatError::eof(end_offset, 1));
      }
      std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(next_pixel), drawn, bytes[at + 1]);
      at += 2;
    } else {
      if (length - (at + 1) < count) {
        return std::unexpected(FormatError::eof(end_offset, count));
      }
      std::memcpy(pixels.data() + next_pixel, bytes + at + 1, drawn);
      at += 1 + count;
    }
    std::fill_n(opaque.begin() + static_cast<std::ptrdiff_t>(next_pixel), drawn, std::uint8_t{1});
    next_pixel += count;
  }
  return {};
}

std::expected<void, FormatError> decode_compressed(zarn_base::ByteView data, std::uint64_t offset,
                                                   image::IndexedImage& image) {
  std::uint64_t at = offset;
  for (std::uint32_t row = 0; row < image.height; ++row) {
    const auto length = bin::u16_at(data, at);
    if (!length) {
      return std::unexpected(FormatError::eof(at, 2));
    }
    const auto bytes = bin::table(data, at + 2, *length, 1);
    if (!bytes) {
      return std::unexpected(bytes.error());
    }
    const std::size_t start = std::size_t{row} * image.width;
    const std::uint64_t end = at + 2 + *length;
    auto unpacked = unpack_row(*bytes, std::span(image.pixels).subspan(start, image.width),
                               std::span(image.opaque).subspan(start, image.width), end);
    if (!unpacked) {
      return unpacked;
    }
    at = end;
  }
  return {};
}

std::expected<GafFrame, FormatError> parse_frame(zarn_base::ByteView data, std::uint64_t offset, std::uint32_t depth,
                                                 bin::Budget& budget) {
  if (depth > kMaxDepth) {
    return std::unexpected(FormatError::invalid(kWhat, "subframe nesting too deep"));
  }
  const auto fields = layout::frame_fields(data, offset, true);
  if (!fields) {
    return std::unexpected(fields.error());
  }
  const std::uint64_t pixels = std::uint64_t{fields->width} * fields->height;
  if (pixels > kMaxFramePixels) {
    return std::unexpected(FormatError::invalid(kWhat, "frame exceeds 16 million pixels"));
  }
  if (auto taken = budget.take(kFrameCostBytes + 4ull * fields->height + 2 * pixels, kWhat); !taken) {
    return std::unexpected(taken.error());
  }

  GafFrame frame{.image = image::IndexedImage(fields->width, fields->height, fields->transparent_index),
                 .x_offset = fields->x_offset,
                 .y_offset = fields->y_offset,
                 .transparent_index = fields->transparent_index};
  if (pixels == 0) {
    return frame;  // nothing at the data offset is read, whatever the header announces
  }
  const std::uint64_t data_offset = fields->data_offset;
  if (fields->subframes > 0) {
    const auto offsets = bin::table(data, data_offset, fields->subframes, 4);
    if (!offsets) {
      return std::unexpected(offsets.error());
    }
    for (std::uint32_t i = 0; i < fields->subframes; ++i) {
      const auto sub_offset = bin::load_le<std::uint32_t>(offsets->data() + 4 * i);
      auto sub = parse_frame(data, sub_offset, depth + 1, budget);
      if (!sub) {
        return std::unexpected(sub.error());
      }
      composite(frame.image, frame.x_offset, frame.y_offset, *sub);
    }
    return frame;
  }
  if (fields->compressed != 0) {
    // A cheap early test; each row record is tested again as it is read.
    if (auto rows = bin::table(data, data_offset, fields->height, 2); !rows) {
      return std::unexpected(rows.error());
    }
    if (auto decoded = decode_compressed(data, data_offset, frame.image); !decoded) {
      return std::unexpected(decoded.error());
    }
    return frame;
  }
  const auto raw = bin::table(data, data_offset, pixels, 1);
  if (!raw) {
    return std::unexpected(FormatError::eof(data_offset, pixels));
  }
  const auto* bytes = zarn_base::as_u8(raw->data());
  for (std::size_t i = 0; i < pixels; ++i) {
    frame.image.pixels[i] = bytes[i];
    frame.image.opaque[i] = bytes[i] != frame.transparent_index ? 1 : 0;
  }
  return frame;
}

std::expected<Gaf, FormatError> Gaf::parse(zarn_base::ByteView data) {
  const auto count = layout::entry_count(data);
  if (!count) {
    return std::unexpected(count.error());
  }
  bin::Budget budget(kDecodeBudgetBytes - kEntryCostBytes * *count);
  Gaf gaf;
  for (std::uint32_t e = 0; e < *count; ++e) {
    auto table = layout::entry_at(data, e, budget, kRecordCostBytes);
    if (!table) {
      return std::unexpected(table.error());
    }
    GafEntry parsed{.name = std::move(table->name)};
    parsed.frames.reserve(table->frame_count);
    for (std::uint32_t f = 0; f < table->frame_count; ++f) {
      const auto* record = table->records.data() + layout::kFrameRecordBytes * f;
      auto frame = parse_frame(data, bin::load_le<std::uint32_t>(record), 0, budget);
      if (!frame) {
        return std::unexpected(frame.error());
      }
      frame->table_word = bin::load_le<std::uint32_t>(record + 4);
      parsed.frames.push_back(std::move(*frame));
    }
    gaf.entries.push_back(std::move(parsed));
  }
  return gaf;
}

}  // namespace zarn_formats::gaf
