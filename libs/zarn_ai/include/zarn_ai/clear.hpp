// Ways blocked by map features and the constructors that clear them. Plain values.
#pragma once

namespace zarn_ai::clear {

// A way blocked by map features; its fields come with the clearing of blocked ways.
struct Blocker {
  friend bool operator==(const Blocker&, const Blocker&) = default;
};

// How far a moving unit has come; its fields come with the clearing of blocked ways.
struct Progress {
  friend bool operator==(const Progress&, const Progress&) = default;
};

// A unit found stalled; its fields come with the clearing of blocked ways.
struct StallMark {
  friend bool operator==(const StallMark&, const StallMark&) = default;
};

}  // namespace zarn_ai::clear
