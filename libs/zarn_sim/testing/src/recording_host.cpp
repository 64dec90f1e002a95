#include "zarn_sim/testing/recording_host.hpp"

#include <fmt/format.h>

namespace zarn_sim::testing {

void RecordingHost::note(std::string text) {
  if (record) calls.push_back(std::move(text));
}

std::int32_t RecordingHost::random(std::int32_t low, std::int32_t high) {
  note(fmt::format("random({}, {})", low, high));
  return random_answer;
}

std::int32_t RecordingHost::get_value(const cob::CobInstance&, std::int32_t number, std::array<std::int32_t, 4> arguments) {
  note(fmt::format("get_value({}, [{}, {}, {}, {}])", number, arguments[0], arguments[1], arguments[2], arguments[3]));
  return value_answer;
}

void RecordingHost::set_value(std::int32_t number, std::int32_t value) { note(fmt::format("set_value({}, {})", number, value)); }

void RecordingHost::explode(const cob::CobInstance&, std::int32_t piece, std::int32_t flags) {
  note(fmt::format("explode({}, {})", piece, flags));
}

void RecordingHost::emit_sfx(const cob::CobInstance&, std::int32_t piece, std::int32_t kind) {
  note(fmt::format("emit_sfx({}, {})", piece, kind));
}

void RecordingHost::play_sound(std::int32_t sound) { note(fmt::format("play_sound({})", sound)); }

void RecordingHost::attach_unit(std::int32_t unit, std::int32_t piece) {
  note(fmt::format("attach_unit({}, {})", unit, piece));
}

void RecordingHost::drop_unit(std::int32_t unit) { note(fmt::format("drop_unit({})", unit)); }

}  // namespace zarn_sim::testing
