#include "zarn_ui/sound.hpp"

namespace zarn_ui::sound {

void play(zarn_gui::Context& ctx, Sound sound) {
  zarn_gui::Memory& memory = ctx.memory();
  if (!memory.get<bool>(zarn_gui::Id::of(kEnabledKey)).value_or(false)) return;
  memory.insert(zarn_gui::Id::of(kQueuedKey), sound);
}

}  // namespace zarn_ui::sound
