// Union-find with path compression over dense numbers, shared by welding (points) and the mending
// pass (shells of polygons). Each caller joins roots its own way.
#pragma once

#include <cstdint>
#include <numeric>
#include <vector>

namespace zarn_render::model::caps {

struct DisjointSets {
  std::vector<std::uint32_t> parent;
  explicit DisjointSets(std::size_t count) : parent(count) { std::iota(parent.begin(), parent.end(), 0u); }
  std::uint32_t find(std::uint32_t i) {
    std::uint32_t root = i;
    while (parent[root] != root) {
      root = parent[root];
    }
    while (parent[i] != root) {
      const std::uint32_t next = parent[i];
      parent[i] = root;
      i = next;
    }
    return root;
  }
  // Hangs the root of `child`'s set under `root`, which must be a root.
  void attach(std::uint32_t child, std::uint32_t root) { parent[find(child)] = root; }
};

}  // namespace zarn_render::model::caps
