// Particle effect definitions of the engine's own format (TDF files in "effects"): each top-level
// section is a named effect, each of its child sections a burst of particles. The reader clamps,
// leaves out what it cannot use and hands every such change back as an `EffectProblem`; it logs
// nothing. Pure: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_formats/tdf.hpp"

namespace zarn_data::effect {

inline constexpr std::size_t kMaxBursts = 16;
inline constexpr std::uint32_t kMaxBurstCount = 256;

// The kind of particle a burst emits; kinds 0 to 8 carry the numbers of the GPU particle kinds.
class BurstKind {
 public:
  enum Value : std::uint8_t { Spark, Ember, Glow, Fire, Dust, Smoke, Dirt, Spray, Fireball, Ring };

  constexpr BurstKind(Value value) : value_(value) {}  // implicit: used like the enumeration
  constexpr operator Value() const { return value_; }

  // The kind whose name ("spark" ... "ring") equals the trimmed text in any ASCII case.
  static std::optional<BurstKind> named(std::string_view text);

 private:
  Value value_;
};

// Where a burst sends its particles.
class BurstDirection {
 public:
  enum Value : std::uint8_t { Forward, Back, Up, Down, Out };

  constexpr BurstDirection(Value value) : value_(value) {}  // implicit: used like the enumeration
  constexpr operator Value() const { return value_; }

  // The direction whose name ("forward" ... "out") equals the trimmed text in any ASCII case.
  static std::optional<BurstDirection> named(std::string_view text);

 private:
  Value value_;
};

// One thing the reader had to leave out or change.
struct EffectProblem {
  // "kind" absent or no kind name: the burst is left out.
  struct UnknownKind {
    std::string burst;
    std::string kind;
    friend bool operator==(const UnknownKind&, const UnknownKind&) = default;
  };
  // A value that cannot be read as what its key takes: the field keeps its value when absent.
  struct BadValue {
    std::string burst;
    std::string key;
    std::string value;
    friend bool operator==(const BadValue&, const BadValue&) = default;
  };
  // More than 16 child sections: the first 16 are read.
  struct TooManyBursts {
    std::uint64_t bursts = 0;
    friend bool operator==(const TooManyBursts&, const TooManyBursts&) = default;
  };
  // "count" above 256: 256 is kept.
  struct TooMany {
    std::string burst;
    std::int64_t count = 0;
    friend bool operator==(const TooMany&, const TooMany&) = default;
  };
  // No burst made, none left out for its kind.
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };

  std::variant<UnknownKind, BadValue, TooManyBursts, TooMany, Empty> value;

  // The printed form: `TooMany { burst: "b", count: 300 }`, `Empty`.
  std::string debug() const;

  friend bool operator==(const EffectProblem&, const EffectProblem&) = default;
};

// The printed form of a list: `[Empty]`, `[A, B]`, `[]`.
std::string debug(const std::vector<EffectProblem>& problems);

using Pair = std::array<float, 2>;
using Triple = std::array<float, 3>;

// One burst of particles. An optional field holds none when its key is absent or refused; the
// particle system then uses the kind's own value.
struct BurstDef {
  std::string name;  // the child section's name, trimmed
  BurstKind kind = BurstKind::Spark;
  std::uint32_t count = 1;  // 0..256
  std::optional<BurstDirection> direction;
  std::optional<float> radius;    // 0..2048
  std::optional<float> vertical;  // 0..1
  std::optional<float> cone;      // 0..180 degrees, half angle
  std::optional<Pair> speed;      // each 0..4096
  float inherit = 0;              // 0..1
  std::optional<Pair> life;       // each 0..20
  std::optional<Pair> size;       // each 0..2048
  std::optional<Triple> color;    // each 0..64
  std::optional<Triple> end_color;
  std::optional<float> intensity;  // 0..64
  std::optional<float> gravity;    // -4096..4096
  std::optional<float> drag;       // 0..100
  float over = 0;                  // 0..10 seconds
  float delay = 0;                 // 0..10 seconds
  Triple offset{0, 0, 0};          // each -2048..2048
  std::optional<bool> collide;
  bool cold = false;
  bool ground = false;

  // Reads one burst, appending its problems; none when it is left out for its kind.
  static std::optional<BurstDef> from_tdf(const zarn_formats::tdf::TdfSection& section,
                                          std::vector<EffectProblem>& problems);

  friend bool operator==(const BurstDef&, const BurstDef&) = default;
};

struct EffectDef {
  std::string name;  // the section's name, trimmed, upper case
  std::vector<BurstDef> bursts;  // at most 16, in file order

  // Reads one effect section; the problems come in the order in which they arose.
  static std::pair<EffectDef, std::vector<EffectProblem>> from_tdf(const zarn_formats::tdf::TdfSection& section);

  friend bool operator==(const EffectDef&, const EffectDef&) = default;
};

}  // namespace zarn_data::effect
