// TDF text from outside data: the reader never fails and never crashes, and what it writes reads
// back to itself after one round (the first round cleans what cannot be written as it is).
#include <cstdlib>

#include "zarn_formats/tdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn_formats;
  const auto document = tdf::parse_bytes({reinterpret_cast<const std::byte*>(data), size});
  for (const auto& section : document.sections) {
    (void)section.get_i64("a");
    (void)section.get_f32_or("b", 1.0f);
  }
  const auto once = tdf::parse_bytes(document.to_bytes());
  const auto twice = tdf::parse_bytes(once.to_bytes());
  if (once != twice) {
    std::abort();
  }
  return 0;
}
