#include "zarn_ui/scroll.hpp"

namespace zarn_ui::scroll {

zarn_gui::Id kept_id() { return zarn_gui::Id::of("zarn_ui::scroll::kept"); }

void keep_whole(zarn_gui::Context& ctx, zarn_gui::LayerId layer, zarn_gui::Rect rect) {
  auto stack = ctx.memory().take<KeptStack>(kept_id());
  if (!stack) return;
  if (!stack->empty() && stack->back().layer == layer) stack->back().rects.push_back(rect);
  ctx.memory().insert(kept_id(), std::move(*stack));
}

}  // namespace zarn_ui::scroll
