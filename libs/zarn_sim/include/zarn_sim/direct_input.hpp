// One frame of a driver's inputs while a player steers a single unit, in its current layout and in
// the older layout that records of builds before 113 keep; the per-thread layout flag that selects
// which of the two the `input` of a `DirectControl` command is written and read in.
//
// The flag belongs to the calling thread and starts false (current layout) on every thread; only
// `with_inputs_before_course` changes it, while one reading or writing runs, so a record read on
// a worker thread never changes the layout the network session's thread speaks.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <type_traits>
#include <utility>

#include "zarn_base/bytes.hpp"
#include "zarn_sim/binary.hpp"

namespace zarn_sim::unit {

// Current layout. The ranges are what the simulation accepts; reading checks none of them.
struct DirectInput {
  std::int8_t throttle = 0;            // -100..100, percent of top speed (backwards at half speed)
  std::int8_t steer = 0;               // -1, 0, 1: turn at the unit's turn rate when no `course`
  std::optional<std::int32_t> course;  // a 16-bit heading the hull turns towards
  std::int32_t look = 0;               // the 16-bit heading the driver looks along
  std::int32_t pitch = 0;              // -16384..16384: up or down, at most a quarter turn
  bool fire = false;                   // the fire control is held
  friend bool operator==(const DirectInput&, const DirectInput&) = default;
  ZARN_BINARY_FIELDS(throttle, steer, course, look, pitch, fire)
};

// Older layout: the throttle's sign only, no course.
struct DirectInputV112 {
  std::int8_t throttle_sign = 0;  // -1, 0 or 1 as written; any negative byte reads as -100, positive as 100
  std::int8_t steer = 0;
  std::int32_t look = 0;
  std::int32_t pitch = 0;
  bool fire = false;
  friend bool operator==(const DirectInputV112&, const DirectInputV112&) = default;
  ZARN_BINARY_FIELDS(throttle_sign, steer, look, pitch, fire)

  // The throttle becomes its sign and the course is dropped.
  static DirectInputV112 from(const DirectInput& input) noexcept;
  // Throttle = the stored sign x 100, no course; the rest as stored.
  DirectInput to_current() const noexcept;
};

// The calling thread's layout flag: true selects `DirectInputV112`.
bool inputs_before_course() noexcept;

// The record body budget: a record read never consumes more than 512 MiB.
inline constexpr std::uint64_t kRecordBodyBudgetBytes = std::uint64_t{512} << 20;

namespace detail {

// Sets the thread's layout flag and puts the previous value back when it goes out of scope,
// whichever way that is (return, error value or exception).
class InputsBeforeCourseScope {
 public:
  explicit InputsBeforeCourseScope(bool flag) noexcept;
  ~InputsBeforeCourseScope();
  InputsBeforeCourseScope(const InputsBeforeCourseScope&) = delete;
  InputsBeforeCourseScope& operator=(const InputsBeforeCourseScope&) = delete;

 private:
  bool previous_;
};

}  // namespace detail

// Runs `work` (a record's command history being written, or any other reading or writing) with the
// thread's layout flag set to `flag`, and hands back its result; the previous flag is back
// afterwards on every way out.
template <class Work>
  requires std::is_invocable_v<Work>
decltype(auto) with_inputs_before_course(bool flag, Work&& work) {
  detail::InputsBeforeCourseScope scope(flag);
  return std::forward<Work>(work)();
}

// Reads a whole record body from `slice` with `read` (a callable of `binary::Decoder&` giving the
// body) under the layout flag `flag` and a total budget of 512 MiB: the body, or the read's first
// failure (a size-limit failure once the budget is used up), or "Slice had bytes remaining after
// deserialization" when bytes are left after the body. The previous flag is back afterwards.
template <class Read>
  requires std::is_invocable_v<Read, binary::Decoder&>
auto with_inputs_before_course(bool flag, zarn_base::ByteView slice, Read&& read)
    -> std::expected<std::invoke_result_t<Read, binary::Decoder&>, binary::BinaryError> {
  detail::InputsBeforeCourseScope scope(flag);
  return binary::read_whole(slice, kRecordBodyBudgetBytes, std::forward<Read>(read));
}

namespace input_layout {

// The `input` of a `DirectControl` command in the thread's layout: the byte 0 when absent; else the
// byte 1 and the inputs in the current layout, or (flag set) as a `DirectInputV112`. With a
// counting encoder it is the sizing twin.
void serialize(const std::optional<DirectInput>& input, binary::Encoder& encoder);

// Reads what `serialize` writes under the thread's layout; the older layout reads back as
// `DirectInputV112::to_current`.
std::optional<DirectInput> deserialize(binary::Decoder& decoder);

}  // namespace input_layout

}  // namespace zarn_sim::unit
