// Identifiers of the interface layer: 64-bit hashes of a text, with children made from a text, a
// number or a pair of numbers. Widgets, areas, per-id memory and layers are keyed by them. Any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace zarn_gui {

struct Id {
  uint64_t value = 0;

  friend bool operator==(const Id&, const Id&) = default;
  friend auto operator<=>(const Id&, const Id&) = default;

  static Id of(std::string_view text);
  Id with(std::string_view text) const;
  Id with(uint64_t number) const;
  Id with(uint64_t first, uint64_t second) const;
  bool is_null() const { return value == 0; }
};

}  // namespace zarn_gui

template <>
struct std::hash<zarn_gui::Id> {
  size_t operator()(const zarn_gui::Id& id) const noexcept { return static_cast<size_t>(id.value); }
};
