// Fuzzes the foliage library reader: any GLB file gives a library or an error text, never a crash,
// and every level of a library it accepts addresses its own vertices, so welding a model reads
// nothing past them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zarn_render/foliage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn_render::foliage;
  const auto library = parse_file(zarn_base::ByteView(reinterpret_cast<const std::byte*>(data), size));
  if (!library) {
    return 0;
  }
  for (const FoliageModel& model : library->models) {
    for (const FoliageLevel& level : model.levels) {
      for (uint32_t i = level.opaque_start; i < level.cutout_end; ++i) {
        if (std::size_t{level.base_vertex} + library->indices[i] >= library->vertices.size()) std::abort();
      }
    }
    (void)weld_model(*library, model.name);
  }
  (void)library->variants("a");
  return 0;
}
