// A small assembler of unit scripts for tests, benchmarks and fuzz seeds: functions of named
// opcodes with their inline operands, written out as a real COB file and read back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/cob.hpp"

namespace zarn_sim::testing {

// The opcodes of the script machine, by the mnemonics of the script tools.
namespace op {
inline constexpr std::uint32_t kMove = 0x10001000;
inline constexpr std::uint32_t kTurn = 0x10002000;
inline constexpr std::uint32_t kSpin = 0x10003000;
inline constexpr std::uint32_t kStopSpin = 0x10004000;
inline constexpr std::uint32_t kShow = 0x10005000;
inline constexpr std::uint32_t kHide = 0x10006000;
inline constexpr std::uint32_t kCache = 0x10007000;
inline constexpr std::uint32_t kDontCache = 0x10008000;
inline constexpr std::uint32_t kMoveNow = 0x1000B000;
inline constexpr std::uint32_t kTurnNow = 0x1000C000;
inline constexpr std::uint32_t kShade = 0x1000D000;
inline constexpr std::uint32_t kDontShade = 0x1000E000;
inline constexpr std::uint32_t kEmitSfx = 0x1000F000;
inline constexpr std::uint32_t kWaitForTurn = 0x10011000;
inline constexpr std::uint32_t kWaitForMove = 0x10012000;
inline constexpr std::uint32_t kSleep = 0x10013000;
inline constexpr std::uint32_t kPushConst = 0x10021001;
inline constexpr std::uint32_t kPushLocal = 0x10021002;
inline constexpr std::uint32_t kPushStatic = 0x10021004;
inline constexpr std::uint32_t kCreateLocal = 0x10022000;
inline constexpr std::uint32_t kPopLocal = 0x10023002;
inline constexpr std::uint32_t kPopStatic = 0x10023004;
inline constexpr std::uint32_t kPopStack = 0x10024000;
inline constexpr std::uint32_t kAdd = 0x10031000;
inline constexpr std::uint32_t kSub = 0x10032000;
inline constexpr std::uint32_t kMul = 0x10033000;
inline constexpr std::uint32_t kDiv = 0x10034000;
inline constexpr std::uint32_t kAnd = 0x10035000;
inline constexpr std::uint32_t kOr = 0x10036000;
inline constexpr std::uint32_t kXor = 0x10037000;
inline constexpr std::uint32_t kNot = 0x10038000;
inline constexpr std::uint32_t kRand = 0x10041000;
inline constexpr std::uint32_t kGetUnitValue = 0x10042000;
inline constexpr std::uint32_t kGet = 0x10043000;
inline constexpr std::uint32_t kLt = 0x10051000;
inline constexpr std::uint32_t kLe = 0x10052000;
inline constexpr std::uint32_t kGt = 0x10053000;
inline constexpr std::uint32_t kGe = 0x10054000;
inline constexpr std::uint32_t kEq = 0x10055000;
inline constexpr std::uint32_t kNe = 0x10056000;
inline constexpr std::uint32_t kLand = 0x10057000;
inline constexpr std::uint32_t kLor = 0x10058000;
inline constexpr std::uint32_t kLxor = 0x10059000;
inline constexpr std::uint32_t kLnot = 0x1005A000;
inline constexpr std::uint32_t kStartScript = 0x10061000;
inline constexpr std::uint32_t kCallScript = 0x10062000;
inline constexpr std::uint32_t kJump = 0x10064000;
inline constexpr std::uint32_t kReturn = 0x10065000;
inline constexpr std::uint32_t kJumpIfFalse = 0x10066000;
inline constexpr std::uint32_t kSignal = 0x10067000;
inline constexpr std::uint32_t kSetSignalMask = 0x10068000;
inline constexpr std::uint32_t kExplode = 0x10071000;
inline constexpr std::uint32_t kPlaySound = 0x10072000;
inline constexpr std::uint32_t kSet = 0x10082000;
inline constexpr std::uint32_t kAttachUnit = 0x10083000;
inline constexpr std::uint32_t kDropUnit = 0x10084000;
}  // namespace op

class CobAssembler {
 public:
  // Starts a function at the current end of the code.
  CobAssembler& function(std::string name);
  // Appends an opcode (or any word) and its inline operands.
  CobAssembler& emit(std::uint32_t word, std::initializer_list<std::int32_t> operands = {});
  // push-const of a value.
  CobAssembler& push(std::int32_t value);
  CobAssembler& pieces(std::vector<std::string> names);
  CobAssembler& sounds(std::vector<std::string> names);
  CobAssembler& statics(std::uint32_t count);

  // The index of the next word, for jump targets; `patch` overwrites a word already emitted.
  std::int32_t here() const { return static_cast<std::int32_t>(code_.size()); }
  void patch(std::int32_t index, std::int32_t word);

  // The script as a version 6 COB file, and that file read back by the format's reader.
  zarn_base::Bytes bytes() const;
  zarn_formats::cob::CobScript script() const;

 private:
  std::vector<std::pair<std::string, std::uint32_t>> functions_;
  std::vector<std::string> pieces_;
  std::vector<std::string> sounds_;
  std::vector<std::uint32_t> code_;
  std::uint32_t static_count_ = 0;
};

// A busy unit script: its "Create" loops, each tick drawing a unit number (1 ... 2000) into static 0,
// switching the unit on or off at random, reading into static 1 whether the unit of that number
// exists, and playing sound 0; "Activate" and "Deactivate" return at once.
CobAssembler busy_script();

}  // namespace zarn_sim::testing
