#include <algorithm>
#include <cmath>

#include "text_chars.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_base/text.hpp"
#include "zarn_sim/defs.hpp"

namespace zarn_sim::defs {

namespace {

std::uint64_t round_to_u64(double value) { return zarn_base::saturate_cast<std::uint64_t>(std::round(value)); }

constexpr double kTicksPerSecond = 30.0;
constexpr double kMaxShieldAmount = 1e12;
constexpr double kMaxShieldSeconds = 86400.0;
constexpr double kMaxShieldSize = 1000000.0;

}  // namespace

ModelDef ModelDef::from_3do(const zarn_formats::model3do::Model3do& model) {
  ModelDef def;
  def.pieces.reserve(model.pieces.size());
  std::vector<std::array<std::int64_t, 3>> absolute(model.pieces.size());
  std::int64_t highest = 0;
  __int128 widest = 0;
  for (std::size_t i = 0; i < model.pieces.size(); ++i) {
    const auto& piece = model.pieces[i];
    PieceDef piece_def;
    if (piece.parent) piece_def.parent = *piece.parent;
    piece_def.name = piece.name;
    // The format's z axis points the other way from the simulation's.
    piece_def.offset = {piece.offset.x, piece.offset.y, -std::int64_t{piece.offset.z}};
    for (const auto& vertex : piece.vertices) {
      piece_def.top = std::max<std::int64_t>(piece_def.top, vertex.y);
    }
    // The reader guarantees that a parent precedes its children.
    absolute[i] = piece_def.offset;
    if (piece.parent && *piece.parent < i) {
      for (int axis = 0; axis < 3; ++axis) absolute[i][axis] += absolute[*piece.parent][axis];
    }
    for (const auto& vertex : piece.vertices) {
      const std::int64_t y = absolute[i][1] + vertex.y;
      const __int128 x = absolute[i][0] + vertex.x;
      const __int128 z = absolute[i][2] - vertex.z;
      highest = std::max(highest, y);
      widest = std::max(widest, x * x + z * z);
    }
    def.pieces.push_back(std::move(piece_def));
  }
  def.height = Fx::from_raw(highest);
  def.radius = Fx::from_raw(static_cast<std::int64_t>(fixed::isqrt(static_cast<unsigned __int128>(widest))));
  return def;
}

std::vector<std::uint8_t> yard_blocking(std::string_view text, std::uint32_t width, std::uint32_t depth, bool open) {
  const std::uint64_t cells = std::uint64_t{width} * depth;
  std::vector<std::uint8_t> mask(cells, 1);  // cells the text does not cover block
  const auto chars = split_chars_skipping_white_space(text);
  for (std::uint64_t i = 0; i < cells && i < chars.size(); ++i) {
    const std::string_view c = chars[i];
    const char letter = c.size() == 1 ? zarn_base::ascii_lower(c.front()) : '\0';
    switch (letter) {
      case 'c': mask[i] = open ? 0 : 1; break;
      case 'i': mask[i] = open ? 1 : 0; break;
      case 'y': mask[i] = 0; break;
      default: mask[i] = 1; break;
    }
  }
  return mask;
}

std::optional<Shield> Shield::of(const std::optional<zarn_data::shield::ShieldDef>& def) {
  if (!def || !(def->health > 0)) return std::nullopt;
  Shield shield;
  shield.health = Fx::from_real(std::fmin(def->health, kMaxShieldAmount) / 1.0);
  shield.regen_per_tick = Fx::from_real(std::fmin(def->regen, kMaxShieldAmount) / kTicksPerSecond);
  shield.regen_delay_ticks =
      round_to_u64(std::fmin(std::fmax(def->regen_delay, 0.0), kMaxShieldSeconds) * kTicksPerSecond);
  shield.recharge_ticks = std::max<std::uint64_t>(
      round_to_u64(std::fmin(std::fmax(def->recharge_time, 0.0), kMaxShieldSeconds) * kTicksPerSecond), 1);
  shield.radius = def->radius > 0 ? Fx::from_real(std::fmin(def->radius, kMaxShieldSize)) : Fx();
  if (shield.radius.raw() >= 1) {
    const double h = def->height > 0 ? def->height : def->radius;
    shield.height = std::max(Fx::from_real(std::fmin(std::fmax(h, 0.0), kMaxShieldSize)), Fx::from_int(1));
  }
  shield.energy_per_tick = Fx::from_real(std::fmin(def->energy_use, kMaxShieldAmount) / kTicksPerSecond);
  return shield;
}

void Toggle::apply(WeaponSlots& slots) const {
  for (std::size_t i = 0; i < kWeaponSlots; ++i) {
    if (weapons[i]) slots[i] = *weapons[i];
  }
}

}  // namespace zarn_sim::defs
