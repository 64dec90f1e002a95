// Changes that unit scripts ask of the simulation through their hosts, held until after the script
// phase and applied then in slot order. Plain values: any thread.
#pragma once

#include <cstdint>
#include <variant>

#include "zarn_sim/unit_id.hpp"

namespace zarn_sim::host {

namespace requests {
struct Activation {
  bool on = false;
  unit::UnitId unit;
  friend bool operator==(const Activation&, const Activation&) = default;
};
struct Yard {
  bool open = false;
  unit::UnitId unit;
  friend bool operator==(const Yard&, const Yard&) = default;
};
struct Attach {
  std::int32_t passenger = 0;  // the passenger's unit number as the script passed it
  std::int32_t piece = 0;      // script piece
  unit::UnitId transport;
  friend bool operator==(const Attach&, const Attach&) = default;
};
struct Drop {
  std::int32_t passenger = 0;
  unit::UnitId transport;
  friend bool operator==(const Drop&, const Drop&) = default;
};
}  // namespace requests

// Four kinds in this order.
struct HostRequest : std::variant<requests::Activation, requests::Yard, requests::Attach, requests::Drop> {
  using Variant = std::variant<requests::Activation, requests::Yard, requests::Attach, requests::Drop>;
  using Variant::Variant;
  using Activation = requests::Activation;
  using Yard = requests::Yard;
  using Attach = requests::Attach;
  using Drop = requests::Drop;
  friend bool operator==(const HostRequest&, const HostRequest&) = default;
};

}  // namespace zarn_sim::host
