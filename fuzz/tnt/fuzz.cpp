// TNT maps from outside data: any input gives a map or an error, never a crash. A map that can be
// written back reads back the same (the minimap aside, which the crop may change).
#include <cstdlib>

#include "zarn_formats/tnt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn_formats;
  const auto map = tnt::TntMap::parse({reinterpret_cast<const std::byte*>(data), size});
  if (!map) {
    (void)map.error().message();
    return 0;
  }
  const auto bytes = map->write();
  if (!bytes) {
    (void)bytes.error().message();
    return 0;
  }
  auto back = tnt::TntMap::parse(*bytes);
  if (!back) {
    std::abort();
  }
  back->minimap = map->minimap;
  if (*back != *map) {
    std::abort();
  }
  return 0;
}
