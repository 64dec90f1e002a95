#include "zarn_sim/direct_input.hpp"

namespace zarn_sim::unit {

namespace {

// Per thread: a record read on a worker thread leaves the session thread's layout alone.
thread_local bool t_inputs_before_course = false;

constexpr std::int8_t kFullThrottle = 100;

std::int8_t sign_of(std::int8_t value) noexcept { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

}  // namespace

DirectInputV112 DirectInputV112::from(const DirectInput& input) noexcept {
  return {.throttle_sign = sign_of(input.throttle),
          .steer = input.steer,
          .look = input.look,
          .pitch = input.pitch,
          .fire = input.fire};
}

DirectInput DirectInputV112::to_current() const noexcept {
  return {.throttle = static_cast<std::int8_t>(sign_of(throttle_sign) * kFullThrottle),
          .steer = steer,
          .course = std::nullopt,
          .look = look,
          .pitch = pitch,
          .fire = fire};
}

bool inputs_before_course() noexcept { return t_inputs_before_course; }

namespace detail {

InputsBeforeCourseScope::InputsBeforeCourseScope(bool flag) noexcept : previous_(t_inputs_before_course) {
  t_inputs_before_course = flag;
}

InputsBeforeCourseScope::~InputsBeforeCourseScope() { t_inputs_before_course = previous_; }

}  // namespace detail

namespace input_layout {

void serialize(const std::optional<DirectInput>& input, binary::Encoder& encoder) {
  if (!input) {
    encoder.u8(0);
    return;
  }
  encoder.u8(1);
  if (t_inputs_before_course) {
    write(encoder, DirectInputV112::from(*input));
  } else {
    write(encoder, *input);
  }
}

std::optional<DirectInput> deserialize(binary::Decoder& decoder) {
  if (!decoder.presence() || !decoder.ok()) return std::nullopt;
  if (t_inputs_before_course) {
    DirectInputV112 stored;
    read(decoder, stored);
    if (!decoder.ok()) return std::nullopt;
    return stored.to_current();
  }
  DirectInput input;
  read(decoder, input);
  if (!decoder.ok()) return std::nullopt;
  return input;
}

}  // namespace input_layout

}  // namespace zarn_sim::unit
