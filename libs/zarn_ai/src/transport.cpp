// The AI's transports. Until they are built the planner lifts nothing and orders nothing.
#include "zarn_ai/transport.hpp"

#include "zarn_ai/lib.hpp"

namespace zarn_ai {

void SkirmishAi::run_transports(const Sim& /*sim*/, const Survey& /*survey*/, std::vector<Command>& /*commands*/) {}

}  // namespace zarn_ai
