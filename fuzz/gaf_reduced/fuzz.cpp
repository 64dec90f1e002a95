// The streaming GAF reader on outside data: every frame of any input is reduced by a few factors,
// giving a picture of the promised size or an error, never a crash. Seeds: those of the gaf target.
#include <cstdlib>

#include "zarn_formats/gaf/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn_formats;
  const auto reader = gaf::reader::GafReader::open({reinterpret_cast<const std::byte*>(data), size});
  if (!reader) {
    (void)reader.error().message();
    return 0;
  }
  const image::Palette palette;
  std::size_t reductions = 0;
  for (const auto& entry : reader->entries()) {
    for (const auto& frame : entry.frames) {
      for (const double factor : {1.0, 1.5, 3.0}) {
        if (++reductions > 64) return 0;  // the allowance bounds the work; this bounds the time
        const auto reduced = reader->reduced(frame, palette, factor);
        if (!reduced) {
          (void)reduced.error().message();
          continue;
        }
        if (reduced->rgba.size() != std::size_t{reduced->width} * reduced->height * 4) std::abort();
      }
    }
  }
  return 0;
}
