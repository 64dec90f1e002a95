// The hosts that serve unit scripts in the simulation, and the changes scripts ask of it. A
// `UnitHost` serves one unit's script during the tick: it answers unit values, draws from the
// unit's own generator and records events and `HostRequest`s, which are applied after the run in
// slot order. A `TrialHost` serves trial runs and keeps nothing. Both answer unit values through
// `Asked`. A host is used by one thread at a time; requests are plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "zarn_sim/cob.hpp"
#include "zarn_sim/events.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/rng.hpp"
#include "zarn_sim/unit.hpp"
#include "zarn_sim/unit_id.hpp"
#include "zarn_sim/unit_types.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::host {

namespace requests {
struct Activation {
  bool on = false;
  unit::UnitId unit;
  friend bool operator==(const Activation&, const Activation&) = default;
};
struct Yard {
  bool open = false;
  unit::UnitId unit;
  friend bool operator==(const Yard&, const Yard&) = default;
};
struct Attach {
  std::int32_t passenger = 0;  // the passenger's unit number as the script passed it
  std::int32_t piece = 0;      // script piece
  unit::UnitId transport;
  friend bool operator==(const Attach&, const Attach&) = default;
};
struct Drop {
  std::int32_t passenger = 0;
  unit::UnitId transport;
  friend bool operator==(const Drop&, const Drop&) = default;
};
}  // namespace requests

// Four kinds in this order.
struct HostRequest : std::variant<requests::Activation, requests::Yard, requests::Attach, requests::Drop> {
  using Variant = std::variant<requests::Activation, requests::Yard, requests::Attach, requests::Drop>;
  using Variant::Variant;
  using Activation = requests::Activation;
  using Yard = requests::Yard;
  using Attach = requests::Attach;
  using Drop = requests::Drop;
  friend bool operator==(const HostRequest&, const HostRequest&) = default;
};

// What a script may learn about another unit.
struct OtherUnit {
  bool present = false;
  fixed::Fx x;
  fixed::Fx y;  // the unit's y minus its type's waterline
  fixed::Fx z;
  fixed::Fx height;  // its type's model height
  std::uint32_t percent_left = 0;  // to build, 0 ... 100
  std::uint8_t owner = 0;
  friend bool operator==(const OtherUnit&, const OtherUnit&) = default;
};

// The view of a unit that scripts get: position, waterline-corrected height, model height, percent
// left to build and owner.
OtherUnit other_unit(const unit::Unit& unit, const defs::UnitType& type) noexcept;
// Percent of the unit left to build: the whole part of (1.0 - progress) x 100, progress at most
// 1.0, at most 100.
std::uint32_t percent_left(const unit::Unit& unit) noexcept;

// From a unit number (slot + 1) to what a script may learn of that unit; absent when none.
using OtherLookup = std::function<std::optional<OtherUnit>(std::int32_t)>;

// A value between `low` and `high` drawn from `rng`; `low` without a draw when high <= low.
std::int32_t draw_between(sim::Pcg32& rng, std::int32_t low, std::int32_t high) noexcept;

// The read-only view behind unit values. Unknown numbers, bad pieces and absent units answer 0.
struct Asked {
  const unit::Unit& unit;
  const defs::UnitType& type;
  const world::World& world;
  const OtherLookup& others;
  std::uint64_t ally_mask = 0;
  std::uint32_t slot_count = 0;

  std::int32_t get_value(const cob::CobInstance& instance, std::int32_t number, std::int32_t a1,
                         std::int32_t a2) const;
};

// Serves one unit's script for one run or call; records what the script asks for.
class UnitHost final : public cob::CobHost {
 public:
  UnitHost(unit::Unit& unit, std::vector<HostRequest>& requests, const defs::UnitType& type,
           const world::World& world, std::vector<events::SimEvent>& events, const OtherLookup& others,
           std::int64_t now, std::uint64_t ally_mask, std::uint32_t slot_count)
      : unit_(unit),
        requests_(requests),
        type_(type),
        world_(world),
        events_(events),
        others_(others),
        now_(now),
        ally_mask_(ally_mask),
        slot_count_(slot_count) {}

  std::int64_t now_ms() override { return now_; }
  std::int32_t random(std::int32_t low, std::int32_t high) override { return draw_between(unit_.rng, low, high); }
  std::int32_t get_value(const cob::CobInstance& instance, std::int32_t number,
                         std::array<std::int32_t, 4> arguments) override;
  void set_value(std::int32_t number, std::int32_t value) override;
  void explode(const cob::CobInstance& instance, std::int32_t piece, std::int32_t flags) override;
  void emit_sfx(const cob::CobInstance& instance, std::int32_t piece, std::int32_t kind) override;
  void play_sound(std::int32_t sound) override;
  void attach_unit(std::int32_t unit, std::int32_t piece) override;
  void drop_unit(std::int32_t unit) override;

 private:
  unit::Unit& unit_;
  std::vector<HostRequest>& requests_;
  const defs::UnitType& type_;
  const world::World& world_;
  std::vector<events::SimEvent>& events_;
  const OtherLookup& others_;
  std::int64_t now_;
  std::uint64_t ally_mask_;
  std::uint32_t slot_count_;
};

// Serves trial runs: answers like `UnitHost`, draws from a private copy of the unit's generator and
// changes nothing.
class TrialHost final : public cob::CobHost {
 public:
  TrialHost(const unit::Unit& unit, const defs::UnitType& type, const world::World& world,
            const OtherLookup& others, std::int64_t now, std::uint64_t ally_mask, std::uint32_t slot_count)
      : unit_(unit),
        type_(type),
        world_(world),
        others_(others),
        now_(now),
        ally_mask_(ally_mask),
        rng_(unit.rng),
        slot_count_(slot_count) {}

  std::int64_t now_ms() override { return now_; }
  std::int32_t random(std::int32_t low, std::int32_t high) override { return draw_between(rng_, low, high); }
  std::int32_t get_value(const cob::CobInstance& instance, std::int32_t number,
                         std::array<std::int32_t, 4> arguments) override {
    return Asked{unit_, type_, world_, others_, ally_mask_, slot_count_}.get_value(instance, number, arguments[0],
                                                                                  arguments[1]);
  }
  void set_value(std::int32_t, std::int32_t) override {}
  void explode(const cob::CobInstance&, std::int32_t, std::int32_t) override {}
  void emit_sfx(const cob::CobInstance&, std::int32_t, std::int32_t) override {}
  void drop_unit(std::int32_t) override {}

 private:
  const unit::Unit& unit_;
  const defs::UnitType& type_;
  const world::World& world_;
  const OtherLookup& others_;
  std::int64_t now_;
  std::uint64_t ally_mask_;
  sim::Pcg32 rng_;
  std::uint32_t slot_count_;
};

}  // namespace zarn_sim::host
