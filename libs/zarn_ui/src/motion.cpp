#include "zarn_ui/motion.hpp"

#include <algorithm>
#include <cmath>

namespace zarn_ui::motion {
namespace {

// A target closer than this to the running glide's target does not restart it.
constexpr float kTargetEpsilon = 0.0001F;
// A value farther than this from its target keeps asking for frames.
constexpr float kSettledEpsilon = 0.001F;

bool flag(zarn_gui::Context& ctx, std::string_view key) {
  return ctx.memory().get<bool>(zarn_gui::Id::of(key)).value_or(false);
}

// Cubic ease in and out.
float eased(float p) {
  if (p < 0.5F) return 4.0F * p * p * p;
  const float rest = 2.0F - 2.0F * p;
  return 1.0F - rest * rest * rest / 2.0F;
}

float value_at(const Glide& state, double now, float duration) {
  float progress = 0.0F;
  if (std::isfinite(duration) && duration > 0.0F) {
    const auto raw = static_cast<float>((now - state.start_time) / static_cast<double>(duration));
    progress = std::isnan(raw) ? 0.0F : std::clamp(raw, 0.0F, 1.0F);
  } else {
    progress = now >= state.start_time ? 1.0F : 0.0F;
  }
  return state.from + (state.to - state.from) * eased(progress);
}

}  // namespace

bool reduced(zarn_gui::Context& ctx) { return flag(ctx, kReducedKey); }
bool reduced_flashes(zarn_gui::Context& ctx) { return flag(ctx, kReducedFlashesKey); }

void next_frame(zarn_gui::Context& ctx, std::chrono::nanoseconds delay) {
  if (reduced(ctx) || flag(ctx, kStillKey)) return;
  double seconds = std::chrono::duration<double>(delay).count();
  if (delay != std::chrono::nanoseconds::zero()) {
    const double interval = ctx.predicted_interval();
    if (std::isfinite(interval) && interval >= 0.0) seconds += interval;
  }
  ctx.request_repaint_after(std::max(seconds, 0.0));
}

float glide(zarn_gui::Context& ctx, zarn_gui::Id id, float target, float duration_seconds) {
  const double now = ctx.time();
  const float duration = reduced(ctx) ? 0.0F : duration_seconds;
  const zarn_gui::Id key = id.with(kGlideKey);
  std::optional<Glide> state = ctx.memory().get<Glide>(key);
  if (!state) {
    ctx.memory().insert(key, Glide{now, target, target});
    return target;
  }
  if (std::abs(state->to - target) > kTargetEpsilon) {
    state = Glide{now, value_at(*state, now, duration), target};
    ctx.memory().insert(key, *state);
  }
  const float value = value_at(*state, now, duration);
  if (std::abs(value - target) > kSettledEpsilon) ctx.request_repaint();
  return value;
}

}  // namespace zarn_ui::motion
