// Fuzzes the closing of open pieces on the pieces of any 3DO model that reads: a mod's model
// reaches it unchecked beyond the reader's own limits.
#include <cstddef>
#include <cstdint>

#include "zarn_formats/model3do.hpp"
#include "zarn_render/model/caps/mend.hpp"
#include "zarn_render/model/piece_views.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = zarn_base::ByteView(reinterpret_cast<const std::byte*>(data), size);
  const auto model = zarn_formats::model3do::Model3do::parse(bytes);
  if (!model) {
    return 0;
  }
  const auto views = zarn_render::model::piece_views(*model, true);
  (void)zarn_render::model::caps::mend(views, true);
  return 0;
}
