#include "zarn_sim/binary.hpp"

#include <fmt/format.h>

namespace zarn_sim::binary {

std::string BinaryError::message() const {
  switch (kind) {
    case Kind::UnexpectedEnd:
      return fmt::format("unexpected end of input at byte {}", offset);
    case Kind::InvalidBool:
      return fmt::format("invalid bool byte {} at byte {}, expected 0 or 1", found, offset);
    case Kind::InvalidTag:
      return fmt::format("invalid presence byte {} at byte {}, expected 0 or 1", found, offset);
    case Kind::InvalidValue:
      return fmt::format("invalid value {} at byte {}, expected {}", found, offset, expected);
    case Kind::SequenceLimit:
      return "sequence item limit exceeded";
    case Kind::SizeLimit:
      return "size limit exceeded";
    case Kind::TrailingBytes:
      return "Slice had bytes remaining after deserialization";
  }
  return "unknown binary form error";
}

void Encoder::put(const std::byte* data, std::size_t length) {
  if (out_ != nullptr) {
    out_->insert(out_->end(), data, data + length);
    size_ += length;
    return;
  }
  if (over_budget_) return;
  if (length > budget_ - size_) {
    over_budget_ = true;
    return;
  }
  size_ += length;
}

void Decoder::fail(BinaryError error) {
  if (!error_) error_ = std::move(error);
}

const std::byte* Decoder::take(std::size_t length) {
  if (error_) return nullptr;
  if (length > budget_) {
    fail({.kind = BinaryError::Kind::SizeLimit, .offset = position_});
    return nullptr;
  }
  if (length > remaining()) {
    fail({.kind = BinaryError::Kind::UnexpectedEnd, .offset = position_});
    return nullptr;
  }
  budget_ -= length;
  const std::byte* bytes = input_.data() + position_;
  position_ += length;
  return bytes;
}

bool Decoder::boolean() {
  const std::size_t at = position_;
  const std::uint8_t byte = u8();
  if (byte > 1) {
    fail({.kind = BinaryError::Kind::InvalidBool, .offset = at, .found = byte});
    return false;
  }
  return byte == 1;
}

bool Decoder::presence() {
  const std::size_t at = position_;
  const std::uint8_t byte = u8();
  if (byte > 1) {
    fail({.kind = BinaryError::Kind::InvalidTag, .offset = at, .found = byte});
    return false;
  }
  return byte == 1;
}

std::uint32_t Decoder::variant_index(std::uint32_t count) {
  const std::size_t at = position_;
  const std::uint32_t index = u32();
  if (!ok()) return count;
  if (index >= count) {
    fail({.kind = BinaryError::Kind::InvalidValue,
          .offset = at,
          .found = index,
          .expected = fmt::format("variant index 0 <= i < {}", count)});
    return count;
  }
  return index;
}

std::uint64_t Decoder::list_count(std::uint64_t bound) {
  const std::size_t at = position_;
  const std::uint64_t count = u64();
  if (!ok()) return 0;
  if (count > bound) {
    fail({.kind = BinaryError::Kind::SequenceLimit, .offset = at, .found = count});
    return 0;
  }
  return count;
}

}  // namespace zarn_sim::binary
