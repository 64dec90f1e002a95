// The words of the constructors' automatic duties: each duty's name and description, and the
// sentence a constructor on duty gives when it has nothing to do. Texts come translated. Any thread
// that may translate.
#pragma once

#include <cstdint>
#include <string>

namespace zarn_solvane::game::duty {

// Duties 0 to 3; 4 is none.
enum Duty : std::uint8_t { kEconomy = 0, kRepair = 1, kReclaim = 2, kDefence = 3, kNone = 4 };

// Why a constructor on duty is idle: the duty status tags 0 to 8.
enum class IdleReason : std::uint8_t {
  NoDeposits = 0,
  EconomyDone = 1,
  WaitingForIncome = 2,  // with the metal a second it waits for
  NothingHurt = 3,
  NothingToReclaim = 4,
  StoresFull = 5,
  DefencesDone = 6,
  SavingUp = 7,
  Stranded = 8,
};

// "ECONOMY", "REPAIR", "RECLAIM" or "DEFENCE"; "" for any other value.
std::string name(std::uint8_t duty);
// What the duty does; "" for any other value.
std::string description(std::uint8_t duty);
// The idle sentence; `income` is the metal a second of `WaitingForIncome`.
std::string idle_words(IdleReason reason, std::uint64_t income = 0);

}  // namespace zarn_solvane::game::duty
