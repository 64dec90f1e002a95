#include "zarn_formats/cob.hpp"

#include <fmt/format.h>

#include "zarn_formats/bin.hpp"

namespace zarn_formats::cob {
namespace {

constexpr std::string_view kWhat = "COB";
constexpr std::uint64_t kWordBytes = 4;
// Bytes a version 6 file needs before its sound table fields are read.
constexpr std::uint64_t kSoundHeaderEnd = 52;
// What one name costs in the budget beyond its text.
constexpr std::uint64_t kFunctionCharge = 32;
constexpr std::uint64_t kSoundCharge = 24;

struct Field {
  enum : std::uint64_t {
    kVersion = 0,
    kFunctionCount = 4,
    kPieceCount = 8,
    kCodeWords = 12,
    kStaticCount = 16,
    kEntryOffset = 24,
    kFunctionNameOffset = 28,
    kPieceNameOffset = 32,
    kCodeOffset = 36,
    kSoundTableOffset = 44,
    kSoundCount = 48,
  };
};

FormatError invalid(std::string detail) { return FormatError::invalid(kWhat, std::move(detail)); }

std::uint64_t count_or_zero(std::int32_t stored) { return stored < 0 ? 0 : static_cast<std::uint64_t>(stored); }

// A signed name offset from a name table: a negative one lies before the file and never fits.
std::expected<std::string, FormatError> name_at(zarn_base::ByteView bytes, std::int32_t offset) {
  return bin::cstr_at(bytes, static_cast<std::uint64_t>(static_cast<std::int64_t>(offset)));
}

// The version 6 sound names, or none when the table or any of its names cannot be read. Only an
// exhausted budget is an error.
std::expected<std::vector<std::string>, FormatError> read_sounds(zarn_base::ByteView bytes, bin::Budget& budget) {
  std::vector<std::string> sounds;
  const auto table_offset = bin::i32_at(bytes, Field::kSoundTableOffset);
  const auto count = bin::i32_at(bytes, Field::kSoundCount);
  if (!table_offset || !count || *table_offset <= 0 || *count < 1 || *count > kMaxSounds) {
    return sounds;
  }
  auto entries = bin::table(bytes, static_cast<std::uint64_t>(*table_offset), static_cast<std::uint64_t>(*count),
                            kWordBytes);
  if (!entries) {
    return sounds;
  }
  sounds.reserve(static_cast<std::size_t>(*count));
  for (std::int32_t i = 0; i < *count; ++i) {
    const auto stored = bin::load_le<std::int32_t>(entries->data() + kWordBytes * static_cast<std::size_t>(i));
    auto name = bin::cstr_at(bytes, stored < 0 ? 0 : static_cast<std::uint64_t>(stored));
    if (!name) {
      return std::vector<std::string>{};
    }
    if (auto charged = budget.take(name->size() + kSoundCharge, kWhat); !charged) {
      return std::unexpected(charged.error());
    }
    sounds.push_back(std::move(*name));
  }
  return sounds;
}

}  // namespace

std::expected<CobScript, FormatError> CobScript::parse(zarn_base::ByteView bytes) {
  const auto version = bin::i32_at(bytes, Field::kVersion);
  if (!version) {
    return std::unexpected(version.error());
  }
  if (*version != 4 && *version != 6) {
    return std::unexpected(invalid(fmt::format("unsupported version {}", *version)));
  }

  std::int32_t header[10] = {};
  for (const std::uint64_t field : {Field::kFunctionCount, Field::kPieceCount, Field::kCodeWords, Field::kStaticCount,
                                    Field::kEntryOffset, Field::kFunctionNameOffset, Field::kPieceNameOffset,
                                    Field::kCodeOffset}) {
    auto value = bin::i32_at(bytes, field);
    if (!value) {
      return std::unexpected(value.error());
    }
    header[field / 4] = *value;
  }
  auto stored = [&](std::uint64_t field) { return header[field / 4]; };
  auto offset = [&](std::uint64_t field) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(stored(field))); };

  const auto function_count = count_or_zero(stored(Field::kFunctionCount));
  const auto piece_count = count_or_zero(stored(Field::kPieceCount));
  const auto code_words = count_or_zero(stored(Field::kCodeWords));
  const std::uint64_t plausible = bytes.size() / kWordBytes;
  if (function_count > plausible || piece_count > plausible || code_words > plausible) {
    return std::unexpected(invalid("implausible header counts"));
  }
  if (stored(Field::kPieceCount) > kMaxPieces || stored(Field::kFunctionCount) > kMaxFunctions ||
      stored(Field::kStaticCount) > kMaxStatics) {
    return std::unexpected(invalid("script, piece or static-variable count exceeds resource limit"));
  }

  const auto entries = bin::table(bytes, offset(Field::kEntryOffset), function_count, kWordBytes);
  if (!entries) {
    return std::unexpected(entries.error());
  }
  const auto function_names = bin::table(bytes, offset(Field::kFunctionNameOffset), function_count, kWordBytes);
  if (!function_names) {
    return std::unexpected(function_names.error());
  }
  const auto piece_names = bin::table(bytes, offset(Field::kPieceNameOffset), piece_count, kWordBytes);
  if (!piece_names) {
    return std::unexpected(piece_names.error());
  }
  const auto code = bin::table(bytes, offset(Field::kCodeOffset), code_words, kWordBytes);
  if (!code) {
    return std::unexpected(code.error());
  }

  CobScript script;
  bin::Budget budget(kBudgetBytes);
  if (auto charged = budget.take(kWordBytes * code_words, kWhat); !charged) {
    return std::unexpected(charged.error());
  }
  script.code.reserve(code_words);
  for (std::uint64_t i = 0; i < code_words; ++i) {
    script.code.push_back(bin::load_le<std::uint32_t>(code->data() + kWordBytes * i));
  }

  script.functions.reserve(function_count);
  for (std::uint64_t i = 0; i < function_count; ++i) {
    const auto entry = bin::load_le<std::uint32_t>(entries->data() + kWordBytes * i);
    if (entry >= code_words) {
      return std::unexpected(invalid("function entry point lies outside code"));
    }
    auto name = name_at(bytes, bin::load_le<std::int32_t>(function_names->data() + kWordBytes * i));
    if (!name) {
      return std::unexpected(name.error());
    }
    if (auto charged = budget.take(name->size() + kFunctionCharge, kWhat); !charged) {
      return std::unexpected(charged.error());
    }
    script.functions.push_back({std::move(*name), entry});
  }

  script.pieces.reserve(piece_count);
  for (std::uint64_t i = 0; i < piece_count; ++i) {
    auto name = name_at(bytes, bin::load_le<std::int32_t>(piece_names->data() + kWordBytes * i));
    if (!name) {
      return std::unexpected(name.error());
    }
    script.pieces.push_back(std::move(*name));
  }

  if (*version == 6 && bytes.size() >= kSoundHeaderEnd) {
    auto sounds = read_sounds(bytes, budget);
    if (!sounds) {
      return std::unexpected(sounds.error());
    }
    script.sounds = std::move(*sounds);
  }
  script.static_count = static_cast<std::uint32_t>(count_or_zero(stored(Field::kStaticCount)));
  return script;
}

}  // namespace zarn_formats::cob
