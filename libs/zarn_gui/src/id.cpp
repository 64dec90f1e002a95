#include "zarn_gui/id.hpp"

namespace zarn_gui {
namespace {

constexpr uint64_t kOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kPrime = 0x100000001b3ULL;

uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30U)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27U)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31U);
}

uint64_t text_hash(uint64_t seed, std::string_view text) {
  uint64_t h = seed;
  for (const char c : text) h = (h ^ static_cast<uint8_t>(c)) * kPrime;
  return mix(h ^ text.size());
}

// The null id stays reserved for "no widget".
Id non_null(uint64_t value) { return {value == 0 ? 1 : value}; }

}  // namespace

Id Id::of(std::string_view text) { return non_null(text_hash(kOffset, text)); }
Id Id::with(std::string_view text) const { return non_null(text_hash(mix(value), text)); }
Id Id::with(uint64_t number) const { return non_null(mix(mix(value) ^ mix(number + 0x51ED27ULL))); }
Id Id::with(uint64_t first, uint64_t second) const { return with(first).with(second); }

}  // namespace zarn_gui
