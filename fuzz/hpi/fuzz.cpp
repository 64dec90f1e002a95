// Opens arbitrary bytes as an HPI archive and reads every file it lists.
#include <cstddef>
#include <cstdint>

#include "zarn_formats/hpi.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  auto archive = zarn_formats::hpi::HpiArchive::from_backing(
      "fuzz.hpi", zarn_formats::hpi::Backing(zarn_base::Bytes(bytes, bytes + size)));
  if (!archive) {
    return 0;
  }
  for (const auto& file : archive->files()) {
    auto content = archive->read(file);
    if (content && content->size() != file.size) {
      __builtin_trap();  // a successful read always gives exactly the recorded size
    }
  }
  return 0;
}
