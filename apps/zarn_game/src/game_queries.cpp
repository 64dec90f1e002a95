// The battle controller's small services: player labels, the HUD's player, the speed text, the
// under-attack alerts, leaving, the local commander, the command modes the selection can use, the
// unit a minimap click means and the map-overlay switch; and the conversions the orders use.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <utility>

#include "zarn_game/game.hpp"
#include "zarn_ui/i18n.hpp"

namespace zarn_solvane::game {
namespace {

using zarn_sim::defs::UnitType;
using zarn_sim::fixed::Fx;

constexpr std::size_t kMaxPlayerIndex = 64;
constexpr float kAlertSeconds = 30.0F;
constexpr float kAlertDistance = 700.0F;
constexpr float kCommanderAlertLife = 6.0F;
constexpr float kUnitsAlertLife = 3.0F;

// The simulation's fixed point holds -2^61 ... 2^61 - 1.
constexpr double kFxLowest = -2305843009213693952.0;
constexpr std::int64_t kFxHighestRaw = (std::int64_t{1} << 61) - 1;

Fx fx(float value) noexcept {
  if (std::isnan(value)) return Fx();
  const double scaled = std::round(static_cast<double>(value) * 65536.0);  // halves away from zero
  if (scaled <= kFxLowest) return Fx::from_raw(-(std::int64_t{1} << 61));
  if (scaled >= static_cast<double>(kFxHighestRaw)) return Fx::from_raw(kFxHighestRaw);
  return Fx::from_raw(static_cast<std::int64_t>(scaled));
}


const zarn_sim::defs::WeaponType* weapon_of(const zarn_sim::defs::WeaponTypes& weapons,
                                             const zarn_sim::defs::WeaponSlot& slot) {
  return slot && *slot < weapons.types.size() ? &weapons.types[*slot] : nullptr;
}

bool moves(const UnitType& type) { return type.kind != zarn_sim::defs::move_kind::kStructure; }

float distance(WorldPoint a, WorldPoint b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::string level_text(std::uint8_t difficulty) {
  switch (difficulty) {
    case 0:
      return std::string(zarn_ui::i18n::t("Easy"));
    case 1:
      return std::string(zarn_ui::i18n::t("Normal"));
    default:
      return std::string(zarn_ui::i18n::t("Hard"));
  }
}

}  // namespace

zarn_sim::fixed::FxVec3 fx_vec(float x, float y, float z) noexcept { return {fx(x), fx(y), fx(z)}; }

bool has_dgun(const zarn_sim::defs::WeaponTypes& weapons, const UnitType& type) noexcept {
  if (!type.def.can_dgun) return false;
  return std::any_of(type.weapons.begin(), type.weapons.end(), [&](const zarn_sim::defs::WeaponSlot& slot) {
    const auto* weapon = weapon_of(weapons, slot);
    return weapon && weapon->def.command_fire && !weapon->def.stockpile && !weapon->def.interceptor;
  });
}

bool fires_on_attack(const zarn_sim::defs::WeaponTypes& weapons, const UnitType& type) noexcept {
  return std::any_of(type.weapons.begin(), type.weapons.end(), [&](const zarn_sim::defs::WeaponSlot& slot) {
    const auto* weapon = weapon_of(weapons, slot);
    if (!weapon || weapon->def.interceptor) return false;
    return !(type.factory && weapon->def.command_fire && !weapon->def.stockpile);
  });
}

std::string speed_message(float speed) {
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.2f", static_cast<double>(speed));
  std::string text = digits;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return zarn_ui::i18n::tf("Game speed ×{speed}", {{"speed", text}});
}

std::string Game::player_label(std::uint8_t player) const {
  const bool you = !spectating && player == local;
  if (player < setup.slots.size()) {
    const records::Slot& slot = setup.slots[player];
    if (you) return std::string(zarn_ui::i18n::t("You"));
    if (!slot.name.empty()) return std::string(zarn_ui::i18n::t(slot.name));
    if (slot.ai) {
      const std::string level = level_text(slot.ai->difficulty);
      if (slot.ai->persona.empty() || slot.ai->persona == "Balanced") {
        return zarn_ui::i18n::tf("AI ({level})", {{"level", level}});
      }
      return zarn_ui::i18n::tf("AI ({level}, {persona})",
                               {{"level", level}, {"persona", zarn_ui::i18n::t(slot.ai->persona)}});
    }
  } else if (you) {
    return std::string(zarn_ui::i18n::t("You"));
  }
  return zarn_ui::i18n::tf("Player {n}", {{"n", std::to_string(player + 1)}});
}

std::uint8_t Game::hud_player() const {
  if (!spectating) return local;
  const bool after_defeat = team_watch && !playback && battle_state == kUndecided;
  if (!after_defeat) return watch_mode == 1 ? watched : 0;
  std::vector<std::uint8_t> mates;
  for (std::size_t player = 0; player < std::min(sim.players.size(), kMaxPlayerIndex); ++player) {
    const auto index = static_cast<std::uint8_t>(player);
    if (index != local && !sim.players[player].out && sim.team_of(local) && sim.allies(index, local)) {
      mates.push_back(index);
    }
  }
  if (watch_mode == 1 && (watched == local || std::find(mates.begin(), mates.end(), watched) != mates.end())) {
    return watched;
  }
  return mates.empty() ? local : mates.front();
}

void Game::units_attacked(WorldPoint place, UnitId unit, float seconds) {
  if (alert_marks.size() >= kMaxAlertMarks) alert_marks.erase(alert_marks.begin());
  alert_marks.push_back({place, seconds});
  if (attack_marks.size() >= kMaxAttackMarks) attack_marks.erase(attack_marks.begin());
  attack_marks.push_back({place, seconds, AttackMark::kOwnUnits, local, false});
  const std::string key = bindings.text("last_alert");
  const auto* attacked = sim.unit(unit);
  if (attacked && attacked->type_index < sim.unit_types->types.size() &&
      sim.unit_types->types[attacked->type_index].def.commander) {
    post_on(notices, history, sim.frame,
            zarn_ui::i18n::tf("YOUR COMMANDER IS UNDER ATTACK ({key} to look)", {{"key", key}}), kAlarm, Place{unit}, 2, kCommanderAlertLife);
    return;
  }
  if (last_attack_alert && seconds - last_attack_alert->seconds <= kAlertSeconds &&
      distance(place, last_attack_alert->place) <= kAlertDistance) {
    return;
  }
  last_attack_alert = AlertMark{place, seconds};
  post_on(notices, history, sim.frame, zarn_ui::i18n::tf("Units under attack ({key} to look)", {{"key", key}}), kPlain,
          Place{place}, 1, kUnitsAlertLife);
}

bool Game::hosting_others() const {
  if (!session || session->role != 3) return false;
  std::set<std::uint8_t> teams;
  for (const auto& player : sim.players) {
    if (!player.out) teams.insert(player.team);
  }
  return teams.size() > 1;
}

bool Game::leaving_asks() const {
  if (hosting_others()) return true;
  return !playback && !spectating && battle_state == kUndecided && !tutorial;
}

std::optional<UnitId> Game::local_commander() const {
  for (const auto& slot : sim.slots.units) {
    if (slot && slot->owner == local && slot->type_index < sim.unit_types->types.size() &&
        sim.unit_types->types[slot->type_index].def.commander) {
      return slot->id();
    }
  }
  return std::nullopt;
}

bool Game::mode_available(CommandMode mode) const {
  if (mode == CommandMode::AreaExtractors) return area_extractor_type().has_value();
  const auto& types = sim.unit_types->types;
  const auto& weapons = *sim.weapon_types;
  return std::any_of(selection.begin(), selection.end(), [&](UnitId id) {
    const auto* unit = sim.unit(id);
    if (!unit || unit->type_index >= types.size()) return false;
    const UnitType& type = types[unit->type_index];
    switch (mode) {
      case CommandMode::Attack:
        return fires_on_attack(weapons, type);
      case CommandMode::ManualFire:
        return has_dgun(weapons, type);
      case CommandMode::Fight:
      case CommandMode::Patrol:
      case CommandMode::Move:
        return moves(type) || type.factory;
      case CommandMode::Guard:
        return moves(type) || type.builder;
      case CommandMode::Capture:
        return type.def.can_capture;
      case CommandMode::Unload:
        return !unit->passengers.empty() && type.capacity > 0;
      case CommandMode::Resurrect:
        return type.def.can_resurrect;
      case CommandMode::Reclaim:
        return type.def.can_reclamate;
      case CommandMode::Repair:
        return type.builder && !type.factory;
      case CommandMode::Load:
        return type.capacity > 0;
      case CommandMode::RemoteView:
        return unit->owner == local && (unit->boost ? unit->boost->remote_view : type.remote_view).has_value();
      case CommandMode::Teleport: {
        if (unit->owner != local || !moves(type)) return false;
        if (type.teleport) return true;
        return std::any_of(unit->enhancements.begin(), unit->enhancements.end(), [&](std::uint16_t installed) {
          return installed < type.enhancements.size() && type.enhancements[installed].teleport.has_value();
        });
      }
      case CommandMode::AreaExtractors:
        return false;
    }
    return false;
  });
}

std::optional<UnitId> Game::minimap_mode_unit(CommandMode mode, float x, float z, float radius) const {
  bool friends = false;
  switch (mode) {
    case CommandMode::Guard:
    case CommandMode::Reclaim:
    case CommandMode::Repair:
    case CommandMode::Load:
      friends = true;
      break;
    case CommandMode::Attack:
    case CommandMode::ManualFire:
    case CommandMode::Capture:
      break;
    default:
      return std::nullopt;
  }
  const bool local_known = sim.team_of(local).has_value();
  std::optional<UnitId> best;
  float best_distance = std::numeric_limits<float>::infinity();
  for (const auto& slot : sim.slots.units) {
    if (!slot || slot->dead || slot->carrier) continue;
    const bool ally = local_known && sim.team_of(slot->owner) && sim.allies(slot->owner, local);
    if (ally != friends) continue;
    if (seen(*slot) == 0) continue;
    const float dx = fx_float(slot->position.x) - x;
    const float dz = fx_float(slot->position.z) - z;
    const float ground = std::sqrt(dx * dx + dz * dz);
    if (ground <= radius && ground < best_distance) {
      best = slot->id();
      best_distance = ground;
    }
  }
  return best;
}

bool Game::metal_overlay_automatic() const {
  if (command_mode == static_cast<std::uint8_t>(CommandMode::AreaExtractors)) return true;
  return placement && placement->unit_type < sim.unit_types->types.size() &&
         sim.unit_types->types[placement->unit_type].extraction > Fx();
}

std::uint8_t Game::overlay_in_effect() const {
  if (overlay == kNoOverlay && metal_overlay_automatic() && !metal_overlay_off) return kMetalOverlay;
  return overlay;
}

void Game::toggle_overlay(std::uint8_t overlay_index) {
  const std::uint8_t shown = metal_overlay_off ? overlay : overlay_in_effect();
  if (overlay_index != shown) {
    overlay = overlay_index;
    metal_overlay_off = false;
    return;
  }
  const bool was_none = overlay == kNoOverlay;
  overlay = kNoOverlay;
  metal_overlay_off = was_none || (overlay_index == kMetalOverlay && metal_overlay_automatic());
}

}  // namespace zarn_solvane::game
