// A script host for tests and benchmarks: a settable clock, fixed answers, and a record of every
// call a script made, written as text ("random(1, 6)", "set_value(1, 7)", ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zarn_sim/cob.hpp"

namespace zarn_sim::testing {

class RecordingHost : public cob::CobHost {
 public:
  std::int64_t now = 0;
  std::int32_t random_answer = 0;
  std::int32_t value_answer = 0;
  bool record = true;  // benchmarks turn the record off
  std::vector<std::string> calls;

  std::int64_t now_ms() override { return now; }
  std::int32_t random(std::int32_t low, std::int32_t high) override;
  std::int32_t get_value(const cob::CobInstance& instance, std::int32_t number,
                         std::array<std::int32_t, 4> arguments) override;
  void set_value(std::int32_t number, std::int32_t value) override;
  void explode(const cob::CobInstance& instance, std::int32_t piece, std::int32_t flags) override;
  void emit_sfx(const cob::CobInstance& instance, std::int32_t piece, std::int32_t kind) override;
  void play_sound(std::int32_t sound) override;
  void attach_unit(std::int32_t unit, std::int32_t piece) override;
  void drop_unit(std::int32_t unit) override;

 private:
  void note(std::string text);
};

}  // namespace zarn_sim::testing
