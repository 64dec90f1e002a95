// System font files (CJK collections, Bahnschrift): the face check reads nothing beyond the bytes.
#include <span>

#include "zarn_ui/fonts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (std::uint32_t index = 0; index < 5; ++index) {
    (void)zarn_ui::theme::detail::face_is_sound(bytes, index, true);
    (void)zarn_ui::theme::detail::face_is_sound(bytes, index, false);
  }
  (void)zarn_ui::theme::detail::face_is_sound(bytes, 0xFFFFFFFFU, false);
  return 0;
}
