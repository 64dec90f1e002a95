#include "zarn_formats/testing/cob_writer.hpp"

#include "zarn_formats/testing/le_buffer.hpp"

namespace zarn_formats::testing {

zarn_base::Bytes write_cob(const CobFixture& fixture) {
  LeBuffer out;
  const std::size_t header_bytes = fixture.version == 4 ? 44 : 52;
  for (std::size_t i = 0; i < header_bytes / 4; ++i) {
    out.u32(0);
  }
  out.put_at<std::int32_t>(CobField::kVersion, fixture.version);
  out.put_at<std::int32_t>(CobField::kFunctionCount, static_cast<std::int32_t>(fixture.functions.size()));
  out.put_at<std::int32_t>(CobField::kPieceCount, static_cast<std::int32_t>(fixture.pieces.size()));
  out.put_at<std::int32_t>(CobField::kCodeWords, static_cast<std::int32_t>(fixture.code.size()));
  out.put_at<std::int32_t>(CobField::kStaticCount, fixture.static_count);

  out.put_at<std::uint32_t>(CobField::kEntryOffset, static_cast<std::uint32_t>(out.size()));
  for (const auto& function : fixture.functions) {
    out.u32(function.second);
  }
  const std::size_t function_names = out.size();
  out.put_at<std::uint32_t>(CobField::kFunctionNameOffset, static_cast<std::uint32_t>(function_names));
  for (std::size_t i = 0; i < fixture.functions.size(); ++i) {
    out.u32(0);
  }
  const std::size_t piece_names = out.size();
  out.put_at<std::uint32_t>(CobField::kPieceNameOffset, static_cast<std::uint32_t>(piece_names));
  for (std::size_t i = 0; i < fixture.pieces.size(); ++i) {
    out.u32(0);
  }
  out.put_at<std::uint32_t>(CobField::kCodeOffset, static_cast<std::uint32_t>(out.size()));
  for (const auto word : fixture.code) {
    out.u32(word);
  }
  std::size_t sound_names = 0;
  if (fixture.version == 6) {
    sound_names = out.size();
    out.put_at<std::int32_t>(CobField::kSoundTableOffset, static_cast<std::int32_t>(sound_names));
    out.put_at<std::int32_t>(CobField::kSoundCount, static_cast<std::int32_t>(fixture.sounds.size()));
    for (std::size_t i = 0; i < fixture.sounds.size(); ++i) {
      out.u32(0);
    }
  }
  for (std::size_t i = 0; i < fixture.functions.size(); ++i) {
    out.put_at<std::uint32_t>(function_names + 4 * i, static_cast<std::uint32_t>(out.size()));
    out.cstr(fixture.functions[i].first);
  }
  for (std::size_t i = 0; i < fixture.pieces.size(); ++i) {
    out.put_at<std::uint32_t>(piece_names + 4 * i, static_cast<std::uint32_t>(out.size()));
    out.cstr(fixture.pieces[i]);
  }
  if (fixture.version == 6) {
    for (std::size_t i = 0; i < fixture.sounds.size(); ++i) {
      out.put_at<std::uint32_t>(sound_names + 4 * i, static_cast<std::uint32_t>(out.size()));
      out.cstr(fixture.sounds[i]);
    }
  }
  return out.take();
}

}  // namespace zarn_formats::testing
