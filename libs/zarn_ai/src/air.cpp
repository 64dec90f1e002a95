// The air-cover plan of the AI's forces. Until it is built the plan keeps no points and orders
// nothing.
#include "zarn_ai/lib.hpp"

namespace zarn_ai {

void SkirmishAi::plan_air_cover(const Sim& /*sim*/, const Survey& /*survey*/, std::vector<Command>& /*commands*/) {}

}  // namespace zarn_ai
