// What a teleport jump costs.
#include <gtest/gtest.h>

#include "zarn_sim/teleport.hpp"

namespace zarn_sim::sim::teleport {
namespace {

using fixed::Fx;

TEST(TeleportChargeTest, BasePlusDistanceAtLeastOneTick) {
  struct Case {
    const char* name;
    Teleport teleport;
    Fx distance;
    Teleport::Charge want;
  };
  const Teleport priced{Fx::from_int(100), Fx::from_real(0.5), Fx::from_int(30), Fx::from_real(0.25)};
  const Case cases[] = {
      {"distance 0", priced, Fx(), {Fx::from_int(100), 30}},
      {"negative distance", priced, Fx::from_int(-50), {Fx::from_int(100), 30}},
      {"distance 10", priced, Fx::from_int(10), {Fx::from_int(105), 32}},  // 32.5 ticks, floored
      {"no time at all", Teleport{}, Fx::from_int(1000), {Fx(), 1}},
      {"saturating", Teleport{Fx::from_raw(fixed::kFxClampMax), Fx::from_raw(fixed::kFxClampMax), Fx(), Fx()},
       Fx::from_int(1000), {Fx::from_raw(2 * fixed::kFxClampMax), 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.teleport.charge(c.distance), c.want) << c.name;
}

}  // namespace
}  // namespace zarn_sim::sim::teleport
