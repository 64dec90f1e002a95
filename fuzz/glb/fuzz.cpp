// Fuzzes the GLB model reader: the container and its JSON, the node walk and matrices, material
// factors, and every accessor read as floats (with its own width and with one component) and as
// indices.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "zarn_render/glb.hpp"

namespace {

// Enough accessors, nodes and materials for every seed; more only repeat the same paths.
constexpr std::size_t kMaxItems = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn_render::glb;
  const auto glb = Glb::parse(zarn_base::ByteView(reinterpret_cast<const std::byte*>(data), size));
  if (!glb) {
    return 0;
  }
  (void)glb->walk();
  const auto& document = glb->json();
  const auto count = [&](const char* name) {
    const auto found = document.is_object() ? document.find(name) : document.end();
    return found != document.end() && found->is_array() ? std::min(found->size(), kMaxItems) : std::size_t{0};
  };
  for (std::size_t i = 0; i < count("nodes"); ++i) {
    (void)node_matrix(document["nodes"][i]);
  }
  for (std::size_t i = 0; i < count("materials"); ++i) {
    (void)material_factors(document["materials"][i]);
  }
  // One past the end too: a missing accessor must read as an empty one.
  for (std::size_t i = 0; i <= count("accessors"); ++i) {
    (void)glb->read_vec(i, glb->width(i));
    (void)glb->read_vec(i, 1);
    (void)glb->read_indices(i);
  }
  return 0;
}
