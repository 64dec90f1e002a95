#include "zarn_data/transport.hpp"

#include <algorithm>
#include <limits>

#include "zarn_base/log.hpp"
#include "zarn_data/read.hpp"

namespace zarn_data::transport {
namespace {

constexpr std::string_view kLogTarget = "zarn_data::transport";
constexpr std::int64_t kMaxSlotSize = std::numeric_limits<std::uint8_t>::max();

// The size after a colon: an optional sign and decimal digits only; anything else, or a number
// beyond 64 bits, gives 1.
std::int64_t slot_size(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return 1;
  }
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return 1;
    }
    const int digit = c - '0';
    if (__builtin_mul_overflow(value, 10, &value) ||
        (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))) {
      return 1;
    }
  }
  return value;
}

}  // namespace

std::vector<TransportSlotDef> TransportSlotDef::of_unit(const zarn_formats::tdf::TdfSection& section) {
  const auto value = section.get("transportslots");
  if (!value) {
    return {};
  }
  std::vector<TransportSlotDef> slots;
  for (const auto raw_token : read::split(*value, read::kListSeparators)) {
    const std::string_view token = read::trim(raw_token);
    if (token.empty()) {
      continue;
    }
    TransportSlotDef slot;
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos) {
      slot.piece = std::string(token);
    } else {
      const std::string_view piece = read::trim(token.substr(0, colon));
      if (piece.empty()) {
        continue;
      }
      slot.piece = std::string(piece);
      const std::int64_t size = slot_size(read::trim(token.substr(colon + 1)));
      slot.size = static_cast<std::uint8_t>(std::clamp<std::int64_t>(size, 1, kMaxSlotSize));
    }
    if (slots.size() == kMaxTransportSlots) {
      const auto logger = zarn_base::log::logger(kLogTarget);
      if (logger->should_log(spdlog::level::warn)) {
        logger->warn("{}: more than {} transport slots; the rest are left out", read::unit_label(section),
                     kMaxTransportSlots);
      }
      break;
    }
    slots.push_back(std::move(slot));
  }
  return slots;
}

}  // namespace zarn_data::transport
