// The interpreter of unit-script code words.
#include <fmt/format.h>

#include <algorithm>

#include "cob_internal.hpp"
#include "zarn_base/log.hpp"
#include "zarn_sim/cob.hpp"

namespace zarn_sim::cob {

namespace {

using detail::angle16;

namespace op {
constexpr std::uint32_t kMove = 0x10001000;
constexpr std::uint32_t kTurn = 0x10002000;
constexpr std::uint32_t kSpin = 0x10003000;
constexpr std::uint32_t kStopSpin = 0x10004000;
constexpr std::uint32_t kShow = 0x10005000;
constexpr std::uint32_t kHide = 0x10006000;
constexpr std::uint32_t kCache = 0x10007000;
constexpr std::uint32_t kDontCache = 0x10008000;
constexpr std::uint32_t kMoveNow = 0x1000B000;
constexpr std::uint32_t kTurnNow = 0x1000C000;
constexpr std::uint32_t kShade = 0x1000D000;
constexpr std::uint32_t kDontShade = 0x1000E000;
constexpr std::uint32_t kEmitSfx = 0x1000F000;
constexpr std::uint32_t kWaitForTurn = 0x10011000;
constexpr std::uint32_t kWaitForMove = 0x10012000;
constexpr std::uint32_t kSleep = 0x10013000;
constexpr std::uint32_t kPushConst = 0x10021001;
constexpr std::uint32_t kPushLocal = 0x10021002;
constexpr std::uint32_t kPushStatic = 0x10021004;
constexpr std::uint32_t kCreateLocal = 0x10022000;
constexpr std::uint32_t kPopLocal = 0x10023002;
constexpr std::uint32_t kPopStatic = 0x10023004;
constexpr std::uint32_t kPopStack = 0x10024000;
constexpr std::uint32_t kAdd = 0x10031000;
constexpr std::uint32_t kSub = 0x10032000;
constexpr std::uint32_t kMul = 0x10033000;
constexpr std::uint32_t kDiv = 0x10034000;
constexpr std::uint32_t kAnd = 0x10035000;
constexpr std::uint32_t kOr = 0x10036000;
constexpr std::uint32_t kXor = 0x10037000;
constexpr std::uint32_t kNot = 0x10038000;
constexpr std::uint32_t kRand = 0x10041000;
constexpr std::uint32_t kGetUnitValue = 0x10042000;
constexpr std::uint32_t kGet = 0x10043000;
constexpr std::uint32_t kLt = 0x10051000;
constexpr std::uint32_t kLe = 0x10052000;
constexpr std::uint32_t kGt = 0x10053000;
constexpr std::uint32_t kGe = 0x10054000;
constexpr std::uint32_t kEq = 0x10055000;
constexpr std::uint32_t kNe = 0x10056000;
constexpr std::uint32_t kLand = 0x10057000;
constexpr std::uint32_t kLor = 0x10058000;
constexpr std::uint32_t kLxor = 0x10059000;
constexpr std::uint32_t kLnot = 0x1005A000;
constexpr std::uint32_t kStartScript = 0x10061000;
constexpr std::uint32_t kCallScript = 0x10062000;
constexpr std::uint32_t kJump = 0x10064000;
constexpr std::uint32_t kReturn = 0x10065000;
constexpr std::uint32_t kJumpIfFalse = 0x10066000;
constexpr std::uint32_t kSignal = 0x10067000;
constexpr std::uint32_t kSetSignalMask = 0x10068000;
constexpr std::uint32_t kExplode = 0x10071000;
constexpr std::uint32_t kPlaySound = 0x10072000;
constexpr std::uint32_t kSet = 0x10082000;
constexpr std::uint32_t kAttachUnit = 0x10083000;
constexpr std::uint32_t kDropUnit = 0x10084000;
}  // namespace op

// What an instruction did to the thread's turn.
enum class Flow { Continue, Block, End };

std::uint64_t non_negative(std::int32_t value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

// Executes the instructions of one thread that has been moved out of the instance's list.
class Machine {
 public:
  Machine(CobInstance& instance, Thread& thread, CobHost& host)
      : instance_(instance), program_(*instance.program), code_(program_.code), thread_(thread), host_(host) {}

  Flow step() {
    const std::uint64_t at = thread_.pc;
    const std::uint32_t word = code_[at];
    switch (word) {
      case op::kMove: return piece_axis(2, [&](PieceState& p, int axis) { do_move(p, axis); }, true);
      case op::kTurn: return piece_axis(2, [&](PieceState& p, int axis) { do_turn(p, axis); }, true);
      case op::kSpin: return spin(at);
      case op::kStopSpin: return piece_axis(1, [&](PieceState& p, int axis) { do_stop_spin(p, axis); }, true);
      case op::kShow: return piece_only([](PieceState& p) { p.visible = true; }, true);
      case op::kHide: return piece_only([](PieceState& p) { p.visible = false; }, true);
      case op::kCache: return piece_only([](PieceState& p) { p.dont_cache = false; }, false);
      case op::kDontCache: return piece_only([](PieceState& p) { p.dont_cache = true; }, false);
      case op::kMoveNow:
        return piece_axis(1, [&](PieceState& p, int axis) { p.position[axis] = first_, p.move[axis] = Idle{}; }, true);
      case op::kTurnNow:
        return piece_axis(1, [&](PieceState& p, int axis) { p.angle[axis] = angle16(first_), p.turn[axis] = Idle{}; }, true);
      case op::kShade:
      case op::kDontShade: return advance(1);
      case op::kEmitSfx: return host_piece([&](std::int32_t piece, std::int32_t kind) { host_.emit_sfx(instance_, piece, kind); });
      case op::kExplode: return host_piece([&](std::int32_t piece, std::int32_t flags) { host_.explode(instance_, piece, flags); });
      case op::kWaitForTurn: return wait_for(true);
      case op::kWaitForMove: return wait_for(false);
      case op::kSleep: {
        const std::int32_t ms = pop();
        advance(0);
        std::int64_t until = 0;
        if (__builtin_add_overflow(host_.now_ms(), std::max<std::int64_t>(ms, 1), &until)) until = INT64_MAX;
        thread_.wait = Asleep{until};
        return Flow::Block;
      }
      case op::kPushConst: push(operand(0)); return advance(1);
      case op::kPushLocal: {
        const std::uint64_t position = local_position(operand(0));
        push(position < thread_.stack.size() ? thread_.stack[position] : 0);
        return advance(1);
      }
      case op::kPushStatic: {
        const std::uint64_t index = non_negative(operand(0));
        push(index < instance_.statics.size() ? instance_.statics[index] : 0);
        return advance(1);
      }
      case op::kCreateLocal:
        if (!thread_.frames.empty()) {
          CallFrame& frame = thread_.frames.back();
          if (frame.pending > 0) {
            --frame.pending;  // an argument already on the stack
          } else {
            push(0);
          }
        }
        return advance(0);
      case op::kPopLocal: {
        const std::int32_t value = pop();
        const std::uint64_t position = local_position(operand(0));
        if (position < thread_.stack.size()) thread_.stack[position] = value;
        return advance(1);
      }
      case op::kPopStatic: {
        const std::int32_t value = pop();
        const std::uint64_t index = non_negative(operand(0));
        if (index < instance_.statics.size()) instance_.statics[index] = value;
        return advance(1);
      }
      case op::kPopStack: pop(); return advance(0);
      case op::kAdd: return binary([](std::int32_t a, std::int32_t b) { return detail::wrap_add(a, b); });
      case op::kSub: return binary([](std::int32_t a, std::int32_t b) { return detail::wrap_sub(a, b); });
      case op::kMul: return binary([](std::int32_t a, std::int32_t b) { return detail::wrap_mul(a, b); });
      case op::kDiv:
        return binary([](std::int32_t a, std::int32_t b) {
          if (b == 0) return 0;
          if (a == INT32_MIN && b == -1) return INT32_MIN;  // the one quotient that overflows
          return a / b;
        });
      case op::kAnd: return binary([](std::int32_t a, std::int32_t b) { return a & b; });
      case op::kOr: return binary([](std::int32_t a, std::int32_t b) { return a | b; });
      case op::kXor: return binary([](std::int32_t a, std::int32_t b) { return a ^ b; });
      case op::kNot: push(~pop()); return advance(0);
      case op::kLt: return binary([](std::int32_t a, std::int32_t b) { return a < b ? 1 : 0; });
      case op::kLe: return binary([](std::int32_t a, std::int32_t b) { return a <= b ? 1 : 0; });
      case op::kGt: return binary([](std::int32_t a, std::int32_t b) { return a > b ? 1 : 0; });
      case op::kGe: return binary([](std::int32_t a, std::int32_t b) { return a >= b ? 1 : 0; });
      case op::kEq: return binary([](std::int32_t a, std::int32_t b) { return a == b ? 1 : 0; });
      case op::kNe: return binary([](std::int32_t a, std::int32_t b) { return a != b ? 1 : 0; });
      case op::kLand: return binary([](std::int32_t a, std::int32_t b) { return a != 0 && b != 0 ? 1 : 0; });
      case op::kLor: return binary([](std::int32_t a, std::int32_t b) { return a != 0 || b != 0 ? 1 : 0; });
      case op::kLxor: return binary([](std::int32_t a, std::int32_t b) { return (a != 0) != (b != 0) ? 1 : 0; });
      case op::kLnot: push(pop() == 0 ? 1 : 0); return advance(0);
      case op::kRand: {
        const std::int32_t high = pop();
        const std::int32_t low = pop();
        push(high < low ? low : host_.random(low, high));
        return advance(0);
      }
      case op::kGetUnitValue: {
        const std::int32_t number = pop();
        push(host_.get_value(instance_, number, {0, 0, 0, 0}));
        return advance(0);
      }
      case op::kGet: {
        const std::int32_t a4 = pop();
        const std::int32_t a3 = pop();
        const std::int32_t a2 = pop();
        const std::int32_t a1 = pop();
        const std::int32_t number = pop();
        push(host_.get_value(instance_, number, {a1, a2, a3, a4}));
        return advance(0);
      }
      case op::kSet: {
        const std::int32_t value = pop();
        const std::int32_t number = pop();
        host_.set_value(number, value);
        return advance(0);
      }
      case op::kPlaySound: host_.play_sound(operand(0)); return advance(1);
      case op::kAttachUnit: {
        pop();  // three values are popped; the top one is not used
        const std::int32_t piece = pop();
        const std::int32_t unit = pop();
        host_.attach_unit(unit, piece);
        return advance(0);
      }
      case op::kDropUnit: host_.drop_unit(pop()); return advance(0);
      case op::kStartScript: return start_script();
      case op::kCallScript: return call_script(at);
      case op::kJump: thread_.pc = non_negative(operand(0)); return Flow::Continue;
      case op::kJumpIfFalse:
        if (pop() != 0) return advance(1);
        thread_.pc = non_negative(operand(0));
        return Flow::Continue;
      case op::kReturn: return do_return();
      case op::kSignal: {
        const auto mask = static_cast<std::uint32_t>(pop());
        // The running thread's own slot holds a placeholder with mask 0, so it is never hit.
        for (Thread& other : instance_.threads) {
          if ((other.signal_mask & mask) != 0) other.dead = true;
        }
        return advance(0);
      }
      case op::kSetSignalMask: thread_.signal_mask = static_cast<std::uint32_t>(pop()); return advance(0);
      default: {
        const std::uint64_t function = thread_.frames.empty() ? UINT64_MAX : thread_.frames.back().function;
        detail::warn_limited(program_, detail::Warning::UnknownOpcode, function,
                             fmt::format("unknown COB opcode {:#010x} at {}; killing thread", word, at));
        thread_.dead = true;
        return Flow::End;
      }
    }
  }

 private:
  // Inline operand k of the current instruction; beyond the end of the code it reads as 0.
  std::int32_t operand(std::uint64_t k) const {
    const std::uint64_t index = thread_.pc + 1 + k;
    return index < code_.size() ? static_cast<std::int32_t>(code_[index]) : 0;
  }

  Flow advance(std::uint64_t operands) {
    thread_.pc += 1 + operands;
    return Flow::Continue;
  }

  void push(std::int32_t value) { thread_.stack.push_back(value); }

  // An empty stack pops 0.
  std::int32_t pop() {
    if (thread_.stack.empty()) return 0;
    const std::int32_t value = thread_.stack.back();
    thread_.stack.pop_back();
    return value;
  }

  std::uint64_t local_position(std::int32_t local) const {
    const std::uint64_t base = thread_.frames.empty() ? 0 : thread_.frames.back().base;
    return base + non_negative(local);
  }

  template <typename Op>
  Flow binary(Op operation) {
    const std::int32_t b = pop();
    const std::int32_t a = pop();
    push(operation(a, b));
    return advance(0);
  }

  PieceState* piece_at(std::int32_t piece) {
    if (piece < 0 || static_cast<std::uint64_t>(piece) >= instance_.pieces.size()) return nullptr;
    return &instance_.pieces[static_cast<std::size_t>(piece)];
  }

  // Piece and axis operands, `pops` values popped into first_ and second_ (top first); the effect
  // runs only for a valid piece and axis. Animating is set before the piece is checked.
  template <typename Effect>
  Flow piece_axis(int pops, Effect effect, bool sets_animating) {
    const std::int32_t piece = operand(0);
    const std::int32_t axis = operand(1);
    first_ = pops >= 1 ? pop() : 0;
    second_ = pops >= 2 ? pop() : 0;
    if (sets_animating) instance_.animating = true;
    if (PieceState* state = piece_at(piece); state != nullptr && axis >= 0 && axis <= 2) effect(*state, axis);
    return advance(2);
  }

  template <typename Effect>
  Flow piece_only(Effect effect, bool sets_animating) {
    const std::int32_t piece = operand(0);
    if (sets_animating) instance_.animating = true;
    if (PieceState* state = piece_at(piece)) effect(*state);
    return advance(1);
  }

  template <typename Call>
  Flow host_piece(Call call) {
    const std::int32_t piece = operand(0);
    const std::int32_t value = pop();
    if (piece >= 0) call(piece, value);
    return advance(1);
  }

  void do_move(PieceState& p, int axis) {
    const std::int32_t target = first_;
    const std::int32_t speed = second_;
    if (speed == 0) {
      p.position[axis] = target;
      p.move[axis] = Idle{};
    } else {
      p.move[axis] = Moving{target, detail::saturating_abs(speed)};
    }
  }

  void do_turn(PieceState& p, int axis) {
    const std::int32_t target = angle16(first_);
    const std::int32_t speed = second_;
    if (speed == 0) {
      p.angle[axis] = target;
      p.turn[axis] = Idle{};
    } else {
      p.turn[axis] = Turning{target, detail::saturating_abs(speed)};
    }
  }

  void do_stop_spin(PieceState& p, int axis) {
    const std::int32_t deceleration = first_;
    if (const auto* spinning = std::get_if<Spinning>(&p.turn[axis])) {
      if (deceleration == 0) {
        p.turn[axis] = Idle{};
      } else {
        p.turn[axis] = Stopping{spinning->speed, deceleration};
      }
    }
  }

  Flow spin(std::uint64_t at) {
    const std::int32_t piece = operand(0);
    const std::int32_t axis = operand(1);
    const std::int32_t speed = pop();
    const std::int32_t acceleration = pop();
    instance_.animating = true;
    PieceState* state = piece_at(piece);
    if (state != nullptr && axis >= 0 && axis <= 2) {
      // A speed written as a literal zero in the source brakes the piece rather than starting a
      // spin of speed 0.
      const bool literal_zero = speed == 0 && at >= 2 && code_[at - 2] == op::kPushConst && code_[at - 1] == 0;
      apply_spin(*state, axis, speed, acceleration, literal_zero);
    }
    return advance(2);
  }

  static void apply_spin(PieceState& p, int axis, std::int32_t speed, std::int32_t acceleration, bool literal_zero) {
    TurnAnim& turn = p.turn[axis];
    const auto* spinning = std::get_if<Spinning>(&turn);
    if ((spinning != nullptr && spinning->speed != 0) || std::holds_alternative<Stopping>(turn)) {
      const std::int32_t current = spinning != nullptr ? spinning->speed : std::get<Stopping>(turn).speed;
      turn = Spinning{current, speed, acceleration};
      return;
    }
    const bool braked = literal_zero && (std::holds_alternative<Idle>(turn) ||
                                         (spinning != nullptr && spinning->speed == 0 && spinning->target_speed == 0));
    if (braked) {
      const bool any_spinning = std::any_of(p.turn.begin(), p.turn.end(), [](const TurnAnim& t) {
        const auto* s = std::get_if<Spinning>(&t);
        return s != nullptr && (s->speed != 0 || s->target_speed != 0);
      });
      if (any_spinning) {
        for (TurnAnim& t : p.turn) {
          if (auto* s = std::get_if<Spinning>(&t)) {
            s->target_speed = 0;
            s->acceleration = acceleration;
          }
        }
        return;
      }
    }
    turn = Spinning{0, speed, acceleration};
  }

  Flow wait_for(bool turn) {
    const std::int32_t piece = operand(0);
    const auto axis = static_cast<std::uint8_t>(std::clamp(operand(1), 0, 2));
    advance(2);
    const PieceState* state = piece_at(piece);
    if (state == nullptr) return Flow::Continue;
    const bool moving = turn ? !std::holds_alternative<Idle>(state->turn[axis]) : !std::holds_alternative<Idle>(state->move[axis]);
    if (!moving) return Flow::Continue;
    const auto piece_index = static_cast<std::uint32_t>(piece);
    if (turn) {
      thread_.wait = AwaitTurn{piece_index, axis};
    } else {
      thread_.wait = AwaitMove{piece_index, axis};
    }
    return Flow::Block;
  }

  // The top `count` values (fewer if the stack is shorter), deepest first, removed from the stack.
  std::vector<std::int32_t> take_arguments(std::int32_t count) {
    const std::size_t taken = std::min<std::size_t>(static_cast<std::size_t>(count), thread_.stack.size());
    const auto first = thread_.stack.end() - static_cast<std::ptrdiff_t>(taken);
    std::vector<std::int32_t> arguments(first, thread_.stack.end());
    thread_.stack.erase(first, thread_.stack.end());
    return arguments;
  }

  Flow start_script() {
    const std::int32_t function = operand(0);
    const std::int32_t count = std::clamp(operand(1), 0, kMaxScriptArguments);
    std::vector<std::int32_t> arguments = take_arguments(count);
    if (function >= 0 && static_cast<std::uint64_t>(function) < program_.functions.size()) {
      // A refused spawn is silent.
      instance_.spawn(static_cast<std::uint64_t>(function), std::move(arguments), thread_.signal_mask, ThreadTag::Plain, 0);
    }
    return advance(2);
  }

  Flow call_script(std::uint64_t at) {
    const std::int32_t function = operand(0);
    const std::int32_t count = std::clamp(operand(1), 0, kMaxScriptArguments);
    const bool valid = function >= 0 && static_cast<std::uint64_t>(function) < program_.functions.size();
    if (!valid || thread_.frames.size() >= kMaxCallFrames) {
      take_arguments(count);
      return advance(2);
    }
    const auto params = static_cast<std::uint64_t>(count);
    const std::uint64_t base = thread_.stack.size() > params ? thread_.stack.size() - params : 0;
    thread_.frames.push_back(CallFrame{.function = static_cast<std::uint64_t>(function),
                                       .return_pc = at + 3,
                                       .base = base,
                                       .params = params,
                                       .pending = params});
    thread_.pc = program_.functions[static_cast<std::size_t>(function)].entry;
    return Flow::Continue;
  }

  Flow do_return() {
    const std::int32_t value = pop();
    const CallFrame frame = thread_.frames.back();
    thread_.frames.pop_back();
    if (!thread_.frames.empty()) {
      // Back to the caller: its stack is as before the arguments were pushed.
      if (frame.base <= thread_.stack.size()) thread_.stack.resize(frame.base);
      thread_.pc = frame.return_pc;
      return Flow::Continue;
    }
    if (thread_.tag.kind != ThreadTag::SupersededAim) {
      CallResult result;
      const std::uint64_t end = std::min<std::uint64_t>(frame.base + frame.params, thread_.stack.size());
      if (frame.base < end) result.values.assign(thread_.stack.begin() + frame.base, thread_.stack.begin() + end);
      result.ret = value;
      instance_.results.emplace_back(thread_.tag, std::move(result));
    }
    thread_.dead = true;
    return Flow::End;
  }

  CobInstance& instance_;
  const CobProgram& program_;
  const std::vector<std::uint32_t>& code_;
  Thread& thread_;
  CobHost& host_;
  std::int32_t first_ = 0;   // first popped value of a piece instruction
  std::int32_t second_ = 0;  // second popped value
};

}  // namespace

void CobInstance::run_thread(std::size_t index, CobHost& host, std::uint32_t& budget) {
  // The thread runs outside the list: its slot holds a dead placeholder with mask 0, so a signal
  // of its own never reaches it and threads it starts may grow the list meanwhile.
  Thread thread = std::move(threads[index]);
  threads[index] = Thread{.dead = true};
  if (!thread.dead && budget != 0) {
    Machine machine(*this, thread, host);
    const std::vector<std::uint32_t>& code = program->code;
    for (std::uint32_t slice = kSliceInstructions;;) {
      if (slice == 0) {
        const std::uint64_t function = thread.frames.empty() ? UINT64_MAX : thread.frames.front().function;
        const std::string_view name =
            function < program->functions.size() ? std::string_view(program->functions[function].name) : std::string_view();
        detail::warn_limited(*program, detail::Warning::Budget, function,
                             fmt::format("COB thread in {} exceeded its instruction budget; yielding", name));
        std::int64_t until = 0;
        if (__builtin_add_overflow(host.now_ms(), std::int64_t{1}, &until)) until = INT64_MAX;
        thread.wait = Asleep{until};
        break;
      }
      --budget;
      if (thread.pc >= code.size()) {
        thread.dead = true;  // ran off the end of the code: no message, no result
        break;
      }
      if (thread.stack.size() > kMaxStackValues) {
        zarn_base::log::logger("zarn_sim::cob")->warn("COB stack overflow; killing thread");
        thread.dead = true;
        break;
      }
      if (machine.step() != Flow::Continue || thread.dead) break;
      --slice;
      if (budget == 0) break;
    }
  }
  threads[index] = std::move(thread);
}

}  // namespace zarn_sim::cob
