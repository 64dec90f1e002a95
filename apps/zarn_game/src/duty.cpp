#include "zarn_game/duty.hpp"

#include <string_view>

#include "zarn_ui/i18n.hpp"

namespace zarn_solvane::game::duty {
namespace {

using zarn_ui::i18n::t;
using zarn_ui::i18n::tf;

std::string nothing_to_do(std::string_view why) { return tf("Nothing to do: {why}", {{"why", why}}); }

}  // namespace

std::string name(std::uint8_t duty) {
  switch (duty) {
    case kEconomy: return std::string(t("ECONOMY"));
    case kRepair: return std::string(t("REPAIR"));
    case kReclaim: return std::string(t("RECLAIM"));
    case kDefence: return std::string(t("DEFENCE"));
    default: return {};
  }
}

std::string description(std::uint8_t duty) {
  switch (duty) {
    case kEconomy:
      return std::string(
          t("Builds metal extractors on free metal, power plants when power runs short (wind where it pays), and "
            "metal makers when there is power to spare."));
    case kRepair:
      return std::string(t("Mends the most damaged buildings and units near the base, and finishes unfinished buildings."));
    case kReclaim: return std::string(t("Reclaims wrecks, then rocks and trees near the base, for their metal and energy."));
    case kDefence:
      return std::string(t("Builds towers where the base faces the enemy, and anti-aircraft when planes show up."));
    default: return {};
  }
}

std::string idle_words(IdleReason reason, std::uint64_t income) {
  switch (reason) {
    case IdleReason::NoDeposits: return nothing_to_do(t("all metal deposits in reach are taken"));
    case IdleReason::EconomyDone: return nothing_to_do(t("the economy has all it needs"));
    case IdleReason::WaitingForIncome: return tf("Waiting for {n} metal a second before advanced work", {{"n", income}});
    case IdleReason::NothingHurt: return nothing_to_do(t("everything near home is in good repair"));
    case IdleReason::NothingToReclaim: return nothing_to_do(t("no wrecks or rocks to reclaim near home"));
    case IdleReason::StoresFull: return nothing_to_do(t("the stores are full"));
    case IdleReason::DefencesDone: return nothing_to_do(t("the defences are as wanted"));
    case IdleReason::SavingUp: return std::string(t("Saving up: a tower must be paid for within a minute"));
    case IdleReason::Stranded: return std::string(t("Stranded: it cannot get home from here"));
  }
  return {};
}

}  // namespace zarn_solvane::game::duty
