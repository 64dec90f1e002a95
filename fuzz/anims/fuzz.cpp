// Fuzzes the animation-clip reader and samples what it reads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zarn_formats/anims.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = zarn_base::ByteView(reinterpret_cast<const std::byte*>(data), size);
  const auto anims = zarn_formats::anims::Anims::parse(bytes);
  if (!anims) {
    return 0;
  }
  std::vector<zarn_formats::anims::SampledPose> out;
  for (const auto& clip : anims->clips) {
    (void)clip.fits(64);
    (void)clip.frame(0);
    for (const float time : {-1.5f, 0.0f, 0.3f, clip.duration, 1e9f}) {
      clip.sample(true, out, time);
      clip.sample(false, out, time);
    }
  }
  return 0;
}
