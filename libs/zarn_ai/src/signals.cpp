// The allied signals of a turn: requests to attack or defend a place, requests for metal or energy
// answered from the AI's own stores, the answers shown to the allies, and the retiring of requests.
#include <algorithm>
#include <map>
#include <utility>

#include "zarn_ai/lib.hpp"

namespace zarn_ai {

namespace {

using zarn_sim::signal::SignalKind;

constexpr std::uint64_t kAttackTicks = 3600;
constexpr std::uint64_t kDefendTicks = 1800;

constexpr std::uint8_t kUnderstood = 3;
constexpr std::uint8_t kSending = 5;
constexpr std::uint8_t kNothingToSpare = 6;

struct Gift {
  std::int64_t cap;
  std::int64_t minimum;
};
constexpr Gift kMetalGift{600, 50};
constexpr Gift kEnergyGift{3000, 250};

constexpr std::int64_t whole(Fx value) noexcept { return value.raw() >> 16; }

}  // namespace

void SkirmishAi::answer_allies(const Sim& sim, const Survey& survey, std::vector<Command>& commands) {
  const std::uint64_t tick = survey.tick;
  const std::size_t n = sim.players.size();
  const std::uint8_t p = player;
  const auto allied = [&](std::uint8_t other) {
    return other < n && p < n && sim.players[other].team == sim.players[p].team;
  };

  const std::uint64_t old = next_signal;
  for (const auto& signal : sim.signals) next_signal = std::max(next_signal, signal.time + 1);

  std::int64_t metal_given = 0;
  std::int64_t energy_given = 0;
  std::map<std::uint8_t, std::pair<std::int64_t, std::int64_t>> given_to;
  for (const auto& signal : sim.signals) {
    const std::uint8_t sender = signal.player;
    if (signal.time < old || sender == p || !allied(sender) || sim.players[sender].out) continue;
    switch (signal.kind) {
      case SignalKind::AttackHere:
        attack_request = Request{signal.place, tick + kAttackTicks, sender, 0};
        answers.push_back(SignalAnswer{kUnderstood, sender, 0, 0});
        break;
      case SignalKind::DefendHere:
        defend_request = Request{signal.place, tick + kDefendTicks, sender, 0};
        break;
      case SignalKind::NeedMetal:
      case SignalKind::NeedEnergy: {
        const bool metal = signal.kind == SignalKind::NeedMetal;
        const Gift gift = metal ? kMetalGift : kEnergyGift;
        const auto& theirs = sim.players[sender].economy;
        const auto& ours = sim.players[p].economy;
        auto& to_them = given_to[sender];
        std::int64_t& their_share = metal ? to_them.first : to_them.second;
        std::int64_t& total = metal ? metal_given : energy_given;
        const std::int64_t room = std::max<std::int64_t>(
            whole(metal ? theirs.metal_storage : theirs.energy_storage) - whole(metal ? theirs.metal : theirs.energy) -
                their_share,
            0);
        const std::int64_t storage = whole(metal ? ours.metal_storage : ours.energy_storage);
        const std::int64_t spare = whole(metal ? ours.metal : ours.energy) - storage / 3 - total;
        const std::int64_t amount = spare < 0 ? 0 : std::min({room, spare, gift.cap});
        if (amount < gift.minimum) {
          answers.push_back(SignalAnswer{kNothingToSpare, sender, 0, 0});
          break;
        }
        total += amount;
        their_share += amount;
        const Fx sent = Fx::from_int(amount);
        commands.push_back(Command::Share{p, sender, metal ? sent : Fx(), metal ? Fx() : sent});
        const auto count = static_cast<std::int32_t>(amount);
        answers.push_back(SignalAnswer{kSending, sender, metal ? count : 0, metal ? 0 : count});
        break;
      }
      case SignalKind::Ping:
      case SignalKind::OnMyWay:
        break;
    }
  }

  for (Request* request : {&defend_request, &attack_request}) {
    if (request->state == 2) continue;
    const std::uint8_t sender = request->sender;
    if (tick >= request->until || (sender != p && !allied(sender)) || (sender < n && sim.players[sender].out)) {
      request->state = 2;
    }
  }
}

}  // namespace zarn_ai
