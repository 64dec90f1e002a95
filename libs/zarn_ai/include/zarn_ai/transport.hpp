// The AI's transports. Their turn (`SkirmishAi::run_transports`) is declared with the record. Plain
// values.
#pragma once

namespace zarn_ai::transport {

// A transport lift under way; its fields come with the transport planner.
struct Lift {
  friend bool operator==(const Lift&, const Lift&) = default;
};

}  // namespace zarn_ai::transport
