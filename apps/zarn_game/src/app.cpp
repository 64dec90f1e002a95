#include "zarn_game/app.hpp"

#include "zarn_base/log.hpp"

namespace zarn_solvane::app {

std::expected<void, Error> run(Handover handover) {
  zarn_base::log::logger("zarn_solvane")
      ->info("start-up is done ({} mods in play); the game window is not built yet, so the program ends here",
             handover.record_mods.mods().size());
  return {};
}

}  // namespace zarn_solvane::app
