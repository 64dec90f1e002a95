// The AI's army. Until it is built the army takes up no request, answers nothing and orders nothing.
#include "zarn_ai/army.hpp"

#include "zarn_ai/lib.hpp"

namespace zarn_ai {

void SkirmishAi::run_army(const Sim& /*sim*/, const Survey& /*survey*/, std::vector<Command>& /*commands*/) {}

}  // namespace zarn_ai
