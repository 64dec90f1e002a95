// The named slots in which a transport carries its passengers ("transportslots").
// Warnings go to the target "zarn_data::transport". Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zarn_formats/tdf.hpp"

namespace zarn_data::transport {

inline constexpr std::size_t kMaxTransportSlots = 64;

struct TransportSlotDef {
  std::string piece;      // the model piece that holds the passenger, as written
  std::uint8_t size = 1;  // size class 1..255: 1 small, 2 medium, 3 or more large

  // The slots of a unit's section, at most 64: tokens "piece" or "piece:size" separated by
  // blanks, tabs and commas.
  static std::vector<TransportSlotDef> of_unit(const zarn_formats::tdf::TdfSection& section);

  friend bool operator==(const TransportSlotDef&, const TransportSlotDef&) = default;
};

}  // namespace zarn_data::transport
