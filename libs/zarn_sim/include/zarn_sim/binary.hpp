// The compact binary form shared by network messages and battle records: fixed-width little-endian
// integers, one byte per bool, a presence byte before an optional value, a u64 count before a list,
// a u32 variant index before the fields of a tagged union, records as their fields in order with
// nothing between them. No names, lengths or padding: a reader must know the layout beforehand.
//
// `Encoder` writes into a growing buffer (never fails) or only counts bytes (fails with a size-limit
// error once a budget is passed); `Decoder` reads from a byte slice, keeps the first error and reads
// nothing after it. Types take part through `write`/`read` overloads found by argument-dependent
// lookup; a plain record lists its fields once with `ZARN_BINARY_FIELDS`, a tagged union derives
// from its `std::variant` and names it `Variant`. Pure values and functions: any thread.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit_id.hpp"

namespace zarn_sim::binary {

inline constexpr std::uint64_t kNoBudget = std::numeric_limits<std::uint64_t>::max();

// The most elements any list read from outside may declare (unit lists, formation points).
inline constexpr std::uint64_t kMaxListItems = 1'000'000;

// However many elements a list declares, a reader reserves at most this much room before the
// elements are really there; beyond it the room grows by doubling as elements arrive.
inline constexpr std::size_t kMaxListReserveBytes = std::size_t{1} << 20;

struct BinaryError {
  enum class Kind {
    UnexpectedEnd,  // the input ends inside a value
    InvalidBool,    // a bool byte other than 0 or 1
    InvalidTag,     // a presence byte other than 0 or 1
    InvalidValue,   // a variant index out of range; `expected` says which are allowed
    SequenceLimit,  // a list declares more elements than its bound
    SizeLimit,      // the byte budget of a read or a size count is used up
    TrailingBytes,  // a whole-slice read left bytes over
  };

  Kind kind = Kind::UnexpectedEnd;
  std::uint64_t offset = 0;  // where in the input the failed read began (0 for a size count)
  std::uint64_t found = 0;   // the byte or index that was refused (invalid bool, tag or value)
  std::string expected;      // InvalidValue only: "variant index 0 <= i < {count}"

  // "sequence item limit exceeded" and "Slice had bytes remaining after deserialization" exactly;
  // the other kinds name the offset (and the value found and what was expected).
  std::string message() const;

  friend bool operator==(const BinaryError&, const BinaryError&) = default;
};

// Writes values in the binary form, or only counts their bytes.
class Encoder {
 public:
  // Appends to `out`; cannot fail.
  explicit Encoder(zarn_base::Bytes& out) noexcept : out_(&out) {}

  // Counts without writing; once the count would pass `budget` it stops and `over_budget()` is true.
  static Encoder counting(std::uint64_t budget = kNoBudget) noexcept { return Encoder(budget); }

  void put(const std::byte* data, std::size_t length);

  void u8(std::uint8_t value) { put_le(value); }
  void i8(std::int8_t value) { put_le(static_cast<std::uint8_t>(value)); }
  void u16(std::uint16_t value) { put_le(value); }
  void u32(std::uint32_t value) { put_le(value); }
  void i32(std::int32_t value) { put_le(static_cast<std::uint32_t>(value)); }
  void u64(std::uint64_t value) { put_le(value); }
  void i64(std::int64_t value) { put_le(static_cast<std::uint64_t>(value)); }
  void boolean(bool value) { u8(value ? 1 : 0); }

  // Bytes written or counted so far (a count stops growing once over budget).
  std::uint64_t size() const noexcept { return size_; }
  bool over_budget() const noexcept { return over_budget_; }

 private:
  explicit Encoder(std::uint64_t budget) noexcept : budget_(budget) {}

  template <std::unsigned_integral T>
  void put_le(T value) {
    std::byte bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      bytes[i] = static_cast<std::byte>(value >> (8 * i));
    }
    put(bytes, sizeof(T));
  }

  zarn_base::Bytes* out_ = nullptr;
  std::uint64_t budget_ = kNoBudget;
  std::uint64_t size_ = 0;
  bool over_budget_ = false;
};

// Reads values in the binary form from a byte slice. The first failure is kept; every later read
// returns zero and changes nothing, so a caller checks `ok()` where it branches or loops and once at
// the end. Keeps no reference beyond the slice it was given.
class Decoder {
 public:
  // `budget`: the most bytes this reader may consume in all (a record body's 512 MiB).
  explicit Decoder(zarn_base::ByteView input, std::uint64_t budget = kNoBudget) noexcept
      : input_(input), budget_(budget) {}

  bool ok() const noexcept { return !error_.has_value(); }
  const std::optional<BinaryError>& error() const noexcept { return error_; }
  // Keeps the first failure only.
  void fail(BinaryError error);

  std::size_t position() const noexcept { return position_; }
  std::size_t remaining() const noexcept { return input_.size() - position_; }

  std::uint8_t u8() { return get_le<std::uint8_t>(); }
  std::int8_t i8() { return static_cast<std::int8_t>(get_le<std::uint8_t>()); }
  std::uint16_t u16() { return get_le<std::uint16_t>(); }
  std::uint32_t u32() { return get_le<std::uint32_t>(); }
  std::int32_t i32() { return static_cast<std::int32_t>(get_le<std::uint32_t>()); }
  std::uint64_t u64() { return get_le<std::uint64_t>(); }
  std::int64_t i64() { return static_cast<std::int64_t>(get_le<std::uint64_t>()); }
  // 0 or 1; anything else is an invalid-bool failure.
  bool boolean();
  // The presence byte of an optional value: 0 or 1; anything else is an invalid-tag failure.
  bool presence();
  // A u32 variant index below `count`; anything else is an invalid-value failure whose expectation
  // reads "variant index 0 <= i < {count}". Returns `count` after a failure.
  std::uint32_t variant_index(std::uint32_t count);
  // A u64 list count at most `bound`; a larger one fails with "sequence item limit exceeded" before
  // any element is read. Returns 0 after a failure.
  std::uint64_t list_count(std::uint64_t bound);

 private:
  // The next `length` bytes, or null after recording a size-limit or unexpected-end failure.
  const std::byte* take(std::size_t length);

  template <std::unsigned_integral T>
  T get_le() {
    const std::byte* bytes = take(sizeof(T));
    if (bytes == nullptr) return 0;
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      value |= static_cast<T>(static_cast<T>(bytes[i]) << (8 * i));
    }
    return value;
  }

  zarn_base::ByteView input_;
  std::size_t position_ = 0;
  std::uint64_t budget_;
  std::optional<BinaryError> error_;
};

// --- Primitives and the simulation's small values --------------------------------------------

inline void write(Encoder& e, std::uint8_t v) { e.u8(v); }
inline void write(Encoder& e, std::int8_t v) { e.i8(v); }
inline void write(Encoder& e, std::uint16_t v) { e.u16(v); }
inline void write(Encoder& e, std::uint32_t v) { e.u32(v); }
inline void write(Encoder& e, std::int32_t v) { e.i32(v); }
inline void write(Encoder& e, std::uint64_t v) { e.u64(v); }
inline void write(Encoder& e, std::int64_t v) { e.i64(v); }
inline void write(Encoder& e, bool v) { e.boolean(v); }
// An `Fx` is its raw value: 1.0 is 65536.
inline void write(Encoder& e, fixed::Fx v) { e.i64(v.raw()); }
inline void write(Encoder& e, const fixed::FxVec3& v) {
  write(e, v.x);
  write(e, v.y);
  write(e, v.z);
}
inline void write(Encoder& e, const unit::UnitId& v) {
  e.u32(v.slot);
  e.u32(v.generation);
}

inline void read(Decoder& d, std::uint8_t& v) { v = d.u8(); }
inline void read(Decoder& d, std::int8_t& v) { v = d.i8(); }
inline void read(Decoder& d, std::uint16_t& v) { v = d.u16(); }
inline void read(Decoder& d, std::uint32_t& v) { v = d.u32(); }
inline void read(Decoder& d, std::int32_t& v) { v = d.i32(); }
inline void read(Decoder& d, std::uint64_t& v) { v = d.u64(); }
inline void read(Decoder& d, std::int64_t& v) { v = d.i64(); }
inline void read(Decoder& d, bool& v) { v = d.boolean(); }
inline void read(Decoder& d, fixed::Fx& v) { v = fixed::Fx::from_raw(d.i64()); }
inline void read(Decoder& d, fixed::FxVec3& v) {
  read(d, v.x);
  read(d, v.y);
  read(d, v.z);
}
inline void read(Decoder& d, unit::UnitId& v) {
  v.slot = d.u32();
  v.generation = d.u32();
}

// --- Records and tagged unions ----------------------------------------------------------------

// Inside a record: names its fields, in declaration order, once for writing and reading.
#define ZARN_BINARY_FIELDS(...)                                          \
  auto binary_fields() { return std::tie(__VA_ARGS__); }                 \
  auto binary_fields() const { return std::tie(__VA_ARGS__); }

template <class T>
concept HasFields = requires(T& value) { value.binary_fields(); };

// A type derived from its `std::variant`, named `Variant`: written as the u32 index, then the
// alternative.
template <class T>
concept TaggedUnion = requires { typename T::Variant; } && std::derived_from<T, typename T::Variant>;

template <class T>
void write(Encoder& e, const std::optional<T>& value);
template <class T>
void read(Decoder& d, std::optional<T>& value);
template <class T>
void write(Encoder& e, const std::vector<T>& values);
template <class T>
void read(Decoder& d, std::vector<T>& values);

template <HasFields T>
void write(Encoder& e, const T& value) {
  std::apply([&e](const auto&... field) { (write(e, field), ...); }, value.binary_fields());
}

template <HasFields T>
void read(Decoder& d, T& value) {
  std::apply([&d](auto&... field) { (read(d, field), ...); }, value.binary_fields());
}

template <TaggedUnion T>
void write(Encoder& e, const T& value) {
  const auto& variant = static_cast<const typename T::Variant&>(value);
  e.u32(static_cast<std::uint32_t>(variant.index()));
  std::visit([&e](const auto& alternative) { write(e, alternative); }, variant);
}

namespace detail {

template <class Variant, std::size_t... I>
void read_alternative(Decoder& d, Variant& out, std::size_t index, std::index_sequence<I...>) {
  // Builds only the alternative the index names, then reads its fields into it.
  (void)((index == I ? (read(d, out.template emplace<I>()), true) : false) || ...);
}

}  // namespace detail

template <TaggedUnion T>
void read(Decoder& d, T& value) {
  using Variant = typename T::Variant;
  constexpr auto count = std::variant_size_v<Variant>;
  const std::uint32_t index = d.variant_index(static_cast<std::uint32_t>(count));
  if (!d.ok()) return;
  detail::read_alternative(d, static_cast<Variant&>(value), index, std::make_index_sequence<count>{});
}

// --- Optional values and lists ----------------------------------------------------------------

template <class T>
void write(Encoder& e, const std::optional<T>& value) {
  e.u8(value.has_value() ? 1 : 0);
  if (value) write(e, *value);
}

template <class T>
void read(Decoder& d, std::optional<T>& value) {
  value.reset();
  if (!d.presence() || !d.ok()) return;
  T inner{};
  read(d, inner);
  if (d.ok()) value = std::move(inner);
}

template <class T>
void write(Encoder& e, const std::vector<T>& values) {
  e.u64(values.size());
  for (const T& item : values) write(e, item);
}

// The bounded list reader: a declared count above `bound` fails before any element is read; room
// for at most 1 MiB of elements is reserved up front whatever the count claims, then grows by
// doubling as elements really arrive, never beyond the declared count. On failure `values` keeps
// what was read so far (callers drop it).
template <class T>
void read_bounded(Decoder& d, std::vector<T>& values, std::uint64_t bound) {
  values.clear();
  const std::uint64_t count = d.list_count(bound);
  if (!d.ok() || count == 0) return;
  constexpr std::uint64_t kReserveItems = std::max<std::uint64_t>(1, kMaxListReserveBytes / sizeof(T));
  values.reserve(static_cast<std::size_t>(std::min(count, kReserveItems)));
  for (std::uint64_t i = 0; i < count; ++i) {
    if (values.size() == values.capacity()) {
      values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, values.capacity() * 2)));
    }
    T item{};
    read(d, item);
    if (!d.ok()) return;
    values.push_back(std::move(item));
  }
}

// Every list inside a command is bounded by `kMaxListItems`.
template <class T>
void read(Decoder& d, std::vector<T>& values) {
  read_bounded(d, values, kMaxListItems);
}

// --- Whole values -----------------------------------------------------------------------------

// The sizes are counted first, so the buffer is allocated once at its exact size.
template <class T>
zarn_base::Bytes encode(const T& value) {
  zarn_base::Bytes out;
  Encoder counter = Encoder::counting();
  write(counter, value);
  out.reserve(counter.size());
  Encoder encoder(out);
  write(encoder, value);
  return out;
}

// The size of `value` in the binary form, counted without writing; a size-limit error as soon as
// the count would pass `budget`.
template <class T>
std::expected<std::uint64_t, BinaryError> encoded_size(const T& value, std::uint64_t budget = kNoBudget) {
  Encoder counter = Encoder::counting(budget);
  write(counter, value);
  if (counter.over_budget()) return std::unexpected(BinaryError{.kind = BinaryError::Kind::SizeLimit});
  return counter.size();
}

// Takes the value `read` (a callable of `Decoder&`) gives once the decoder has read the whole
// slice; its first failure, or a trailing-bytes failure when bytes are left over.
template <class Read>
auto read_whole(zarn_base::ByteView bytes, std::uint64_t budget, Read&& read_value)
    -> std::expected<std::invoke_result_t<Read, Decoder&>, BinaryError> {
  Decoder decoder(bytes, budget);
  auto value = std::forward<Read>(read_value)(decoder);
  if (!decoder.ok()) return std::unexpected(*decoder.error());
  if (decoder.remaining() != 0) {
    return std::unexpected(BinaryError{.kind = BinaryError::Kind::TrailingBytes, .offset = decoder.position()});
  }
  return value;
}

// One value that must fill the whole slice.
template <class T>
std::expected<T, BinaryError> decode(zarn_base::ByteView bytes, std::uint64_t budget = kNoBudget) {
  return read_whole(bytes, budget, [](Decoder& d) {
    T value{};
    read(d, value);
    return value;
  });
}

}  // namespace zarn_sim::binary
