// Smacker movies from outside data: opening and decoding the first frames of any input gives frames
// of the promised size or errors, never a crash.
#include <cstdlib>

#include "zarn_video/smacker.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn_video;
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  auto video = smacker::SmackerVideo::open(zarn_base::Bytes(bytes, bytes + size));
  if (!video) {
    (void)video.error().message();
    return 0;
  }
  // A movie may declare billions of frames; the first few exercise every path.
  for (int i = 0; i < 16; ++i) {
    auto frame = video->next_frame();
    if (!frame) {
      (void)frame.error().message();
      continue;
    }
    if (!frame->has_value()) break;
    const auto& decoded = **frame;
    if (decoded.pixels.size() != std::size_t{decoded.width} * decoded.height) std::abort();
    if (decoded.audio.size() != video->audio_tracks().size()) std::abort();
    if (i == 0 && decoded.expand(2).size() != decoded.pixels.size() * 8) std::abort();
  }
  return 0;
}
