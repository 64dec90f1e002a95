#include "zarn_video/palette.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zarn_base/log.hpp"

namespace zarn_video::palette {
namespace {

constexpr std::string_view kWhat = "palette chunk";
constexpr std::size_t kColours = 256;
constexpr std::uint8_t kSkipFlag = 0x80;
constexpr std::uint8_t kCopyFlag = 0x40;

}  // namespace

std::expected<void, VideoError> apply(zarn_base::ByteView commands, PaletteBytes& palette) {
  const PaletteBytes before = palette;
  const auto* bytes = zarn_base::as_u8(commands.data());
  // Offsets in errors count from the chunk's length byte, which precedes the commands.
  const auto missing = [](std::size_t at) { return VideoError::eof(at + 1, 1); };
  std::size_t colour = 0;
  std::size_t at = 0;
  while (at < commands.size() && colour < kColours) {
    const std::uint8_t command = bytes[at];
    if ((command & kSkipFlag) != 0) {
      colour += (command & 0x7F) + 1;
      at += 1;
    } else if ((command & kCopyFlag) != 0) {
      if (at + 1 >= commands.size()) {
        return std::unexpected(missing(at + 1));
      }
      const std::size_t count = (command & 0x3F) + 1;
      const std::size_t start = bytes[at + 1];
      if (start + count > kColours) {
        return std::unexpected(VideoError::invalid(
            kWhat, fmt::format("copy of {} entries from {} runs past the palette", count, start)));
      }
      const std::size_t copied = std::min(count, kColours - colour);
      std::copy_n(before.begin() + 3 * start, 3 * copied, palette.begin() + 3 * colour);
      colour += count;
      at += 2;
    } else {
      for (std::size_t i = 1; i < 3; ++i) {
        if (at + i >= commands.size()) {
          return std::unexpected(missing(at + i));
        }
      }
      palette[3 * colour] = widen(command);
      palette[3 * colour + 1] = widen(bytes[at + 1]);
      palette[3 * colour + 2] = widen(bytes[at + 2]);
      colour += 1;
      at += 3;
    }
  }
  if (colour < kColours) {
    zarn_base::log::logger("zarn_video::palette")->debug("palette chunk ended after {} entries", colour);
  }
  return {};
}

}  // namespace zarn_video::palette
