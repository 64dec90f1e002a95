// Adjacency bonuses: what a building gives to the buildings it touches, from the unit's
// "adjacency" sub-section. Warnings go to the target "zarn_data::adjacency". Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_formats/tdf.hpp"

namespace zarn_data::adjacency {

inline constexpr std::size_t kMaxAdjacencyBonuses = 64;

// What a bonus changes.
class AdjacencyAffect {
 public:
  enum Value : std::uint8_t { BuildEnergy, BuildMetal, EnergyUse, EnergyPerShot, ReloadTime, EnergyMake, MetalMake };

  constexpr AdjacencyAffect(Value value) : value_(value) {}  // implicit: used like the enumeration
  constexpr operator Value() const { return value_; }

  // The affect named by the trimmed text without regard to ASCII case; none for another word.
  static std::optional<AdjacencyAffect> of(std::string_view text);

 private:
  Value value_;
};

struct AdjacencyDef {
  std::string id;                         // the sub-section's name, trimmed (may be empty)
  std::string affects;                    // "affects", trimmed, as written
  std::optional<AdjacencyAffect> affect;  // "affects" understood; none for an unknown word
  double add = 0;                         // "add": a fraction, negative ones included
  std::uint32_t size = 0;                 // "Size"
  std::string category;                   // "category": upper-case words joined by one blank

  // The bonuses of a unit's section, at most 64, in file order.
  static std::vector<AdjacencyDef> of_unit(const zarn_formats::tdf::TdfSection& section);
  // One bonus from one child of "adjacency"; every child gives one.
  static AdjacencyDef from_tdf(const zarn_formats::tdf::TdfSection& section);

  friend bool operator==(const AdjacencyDef&, const AdjacencyDef&) = default;
};

}  // namespace zarn_data::adjacency
