// The unit-script machine: runs the classic game's compiled COB unit scripts. A `CobProgram` is
// the immutable, shared form of one script; a `CobInstance` is one running copy with its statics,
// piece animation and threads. Everything a script learns about the world or asks of it passes
// through a `CobHost`. Integer arithmetic only and no clock or randomness of its own (time and
// random numbers come from the host), so every peer computes the same result; 32-bit script
// arithmetic wraps through unsigned arithmetic, never through signed overflow.
// Used by the simulation, the scene animation of the game and the launcher's unit preview. A
// program may be shared between threads; an instance is used by one thread at a time. Warnings go
// to the target "zarn_sim::cob" and change nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_formats/cob.hpp"

namespace zarn_sim::cob {

// ---- Limits ---------------------------------------------------------------------------------------

inline constexpr std::size_t kMaxThreads = 256;            // further spawns are refused
inline constexpr std::size_t kMaxSpawnArguments = 1024;    // a spawn with more is refused
inline constexpr std::size_t kMaxStackValues = 1024;       // more before an instruction kills the thread
inline constexpr std::size_t kMaxCallFrames = 64;          // call-script does not call beyond it
inline constexpr std::int32_t kMaxScriptArguments = 64;    // start-script and call-script counts
inline constexpr std::uint32_t kSliceInstructions = 20000; // per thread per run; then it sleeps 1 ms
inline constexpr std::uint32_t kRunBudget = 100000;        // per run of an instance
inline constexpr std::uint32_t kCallBudget = 20000;        // per synchronous call
inline constexpr std::size_t kKeptResults = 32;            // newest results kept after a run
inline constexpr std::int32_t kTicksPerSecond = 30;        // animation speeds are per second

// ---- Programs -------------------------------------------------------------------------------------

using zarn_formats::cob::CobFunction;

namespace detail {
struct WarningCounts;
}

class CobProgram {
 public:
  // Takes over the script and maps each script piece to the first model piece of the same name
  // (ASCII case ignored). Any thread.
  CobProgram(zarn_formats::cob::CobScript script, std::span<const std::string> model_pieces);
  ~CobProgram();
  CobProgram(CobProgram&&) noexcept;
  CobProgram& operator=(CobProgram&&) noexcept;

  // The function of that name, ASCII case ignored; of names that differ only in case the last.
  std::optional<std::uint64_t> function(std::string_view name) const;

  std::vector<CobFunction> functions;  // the function index is the position here
  std::vector<std::string> pieces;     // the piece index of instructions is the position here
  std::vector<std::uint32_t> code;
  std::vector<std::string> sounds;
  std::uint32_t static_count = 0;
  std::vector<std::optional<std::uint64_t>> piece_map;  // per script piece: the model piece
  std::map<std::string, std::uint64_t, std::less<>> names;  // lower-case name to function index

  // How often each warning fired, per function, so that a looping script does not flood the log.
  // Only logging reads it.
  detail::WarningCounts& warning_counts() const { return *warnings_; }

 private:
  std::unique_ptr<detail::WarningCounts> warnings_;
};

// ---- Piece animation ------------------------------------------------------------------------------

struct Idle {
  friend bool operator==(const Idle&, const Idle&) = default;
};
struct Moving {
  std::int32_t target = 0;
  std::int32_t speed = 0;  // never negative; units a second
  friend bool operator==(const Moving&, const Moving&) = default;
};
struct Turning {
  std::int32_t target = 0;  // a 16-bit angle, sign-extended
  std::int32_t speed = 0;   // never negative; angle units a second
  friend bool operator==(const Turning&, const Turning&) = default;
};
struct Spinning {
  std::int32_t speed = 0;  // the current angular speed
  std::int32_t target_speed = 0;
  std::int32_t acceleration = 0;  // angle units a second, per tick
  friend bool operator==(const Spinning&, const Spinning&) = default;
};
struct Stopping {
  std::int32_t speed = 0;
  std::int32_t deceleration = 0;
  friend bool operator==(const Stopping&, const Stopping&) = default;
};

using MoveAnim = std::variant<Idle, Moving>;
using TurnAnim = std::variant<Idle, Turning, Spinning, Stopping>;

struct PieceState {
  std::array<MoveAnim, 3> move{};  // axes x, y, z
  std::array<TurnAnim, 3> turn{};
  std::array<std::int32_t, 3> position{};  // fixed point, 16 fraction bits
  std::array<std::int32_t, 3> angle{};     // 16-bit angles, sign-extended
  bool visible = true;
  bool dont_cache = false;
  friend bool operator==(const PieceState&, const PieceState&) = default;
};

// ---- Threads --------------------------------------------------------------------------------------

struct Ready {
  friend bool operator==(const Ready&, const Ready&) = default;
};
struct Asleep {
  std::int64_t until = 0;  // milliseconds of the host's clock
  friend bool operator==(const Asleep&, const Asleep&) = default;
};
struct AwaitTurn {
  std::uint32_t piece = 0;
  std::uint8_t axis = 0;
  friend bool operator==(const AwaitTurn&, const AwaitTurn&) = default;
};
struct AwaitMove {
  std::uint32_t piece = 0;
  std::uint8_t axis = 0;
  friend bool operator==(const AwaitMove&, const AwaitMove&) = default;
};
using ThreadWait = std::variant<Ready, Asleep, AwaitTurn, AwaitMove>;

struct ThreadTag {
  static constexpr std::uint16_t Plain = 0;
  static constexpr std::uint16_t Aim = 1;            // value: the weapon the aim is for
  static constexpr std::uint16_t SupersededAim = 2;  // value: the weapon; its return records nothing
  static constexpr std::uint16_t Transport = 4;

  std::uint16_t kind = Plain;
  std::uint16_t value = 0;

  // Aim tags match by kind and value, the others by kind alone.
  bool matches(std::uint16_t other_kind, std::uint16_t other_value) const noexcept {
    if (kind != other_kind) return false;
    return (kind != Aim && kind != SupersededAim) || value == other_value;
  }
  friend bool operator==(const ThreadTag&, const ThreadTag&) = default;
};

struct CallFrame {
  std::uint64_t function = 0;
  std::uint64_t return_pc = 0;  // the largest value for a thread's first frame
  std::uint64_t base = 0;       // stack position of the first parameter
  std::uint64_t params = 0;
  std::uint64_t pending = 0;  // arguments not yet claimed by create-local
  friend bool operator==(const CallFrame&, const CallFrame&) = default;
};

struct Thread {
  std::vector<std::int32_t> stack;
  std::vector<CallFrame> frames;  // innermost last
  ThreadWait wait = Ready{};
  std::uint64_t pc = 0;
  ThreadTag tag;
  std::uint32_t id = 0;
  std::uint32_t signal_mask = 0;
  bool dead = false;
  friend bool operator==(const Thread&, const Thread&) = default;
};

struct CallResult {
  std::vector<std::int32_t> values;  // the final contents of the function's parameter slots
  std::int32_t ret = 0;
  friend bool operator==(const CallResult&, const CallResult&) = default;
};

// ---- Hosts ----------------------------------------------------------------------------------------

class CobInstance;

// What a script may ask of the world. Hosts accept any argument values: out-of-range pieces,
// unknown value numbers and absent units answer 0 or do nothing.
class CobHost {
 public:
  virtual ~CobHost() = default;
  virtual std::int64_t now_ms() = 0;
  // Called only with high >= low.
  virtual std::int32_t random(std::int32_t low, std::int32_t high) = 0;
  virtual std::int32_t get_value(const CobInstance& instance, std::int32_t number,
                                 std::array<std::int32_t, 4> arguments) = 0;
  virtual void set_value(std::int32_t number, std::int32_t value) = 0;
  // The piece is never negative; the host checks the upper bound.
  virtual void explode(const CobInstance& instance, std::int32_t piece, std::int32_t flags) = 0;
  virtual void emit_sfx(const CobInstance& instance, std::int32_t piece, std::int32_t kind) = 0;
  virtual void play_sound(std::int32_t /*sound*/) {}
  virtual void attach_unit(std::int32_t /*unit*/, std::int32_t /*piece*/) {}
  virtual void drop_unit(std::int32_t unit) = 0;
};

// ---- Instances ------------------------------------------------------------------------------------

class CobInstance {
 public:
  explicit CobInstance(std::shared_ptr<const CobProgram> program);

  // Starts a thread of the function with the arguments as its first locals. None when the instance
  // has 256 threads, more than 1024 arguments are given or the function index is out of range.
  std::optional<std::uint32_t> spawn(std::uint64_t function, std::vector<std::int32_t> arguments,
                                     std::uint32_t signal_mask, std::uint16_t tag_kind, std::uint16_t tag_value);
  // Spawns the named function with signal mask 0; none for an unknown name or a refused spawn.
  std::optional<std::uint32_t> start(std::string_view name, std::vector<std::int32_t> arguments,
                                     std::uint16_t tag_kind, std::uint16_t tag_value);
  // Runs the named function at once, up to 20,000 instructions, and answers its result. A function
  // that blocks keeps running in later runs; its answer is then its parameters with ret 0. None for
  // an unknown name, a refused spawn, or a function that ended without returning.
  std::optional<CallResult> call(CobHost& host, std::string_view name, std::vector<std::int32_t> arguments);
  // One tick: runs every ready thread in list order within the shared budget of 100,000.
  void run(CobHost& host);
  // Whether `run` at that time would run at least one thread.
  bool any_ready(std::int64_t now_ms) const;
  // Advances every piece by one tick of 1/30 s.
  void animate();
  // The newest result with a matching tag; it and every other matching result are removed.
  std::optional<CallResult> take_result(std::uint16_t tag_kind, std::uint16_t tag_value);
  // Aim threads of the weapon stop recording results; its pending aim results are dropped.
  void supersede_aims(std::uint16_t weapon);
  // Whether a live thread with a matching tag waits for a turn.
  bool waiting_for_turn(std::uint16_t tag_kind, std::uint16_t tag_value) const;
  // A copy of the statics and pieces without threads or results, for asking a function what it
  // would answer without touching this instance.
  CobInstance trial() const;
  // The interpreter: runs the thread at that index until it blocks, ends or exhausts its slice
  // or the budget. Used by `run` and `call`.
  void run_thread(std::size_t index, CobHost& host, std::uint32_t& budget);

  std::vector<std::int32_t> statics;
  std::vector<PieceState> pieces;
  std::vector<Thread> threads;  // in start order
  std::vector<std::pair<ThreadTag, CallResult>> results;  // oldest first
  std::shared_ptr<const CobProgram> program;
  std::uint32_t next_thread_id = 1;
  bool animating = false;

 private:
  bool is_ready(const Thread& thread, std::int64_t now_ms) const;
  void remove_dead_threads();
};

}  // namespace zarn_sim::cob
