// Arbitrary bytes as the mutator text of a scripted start (parsing never fails, and every entry it
// reads is one the text form writes back the same), and as a TOML document of match rules: reading
// never crashes, and rules that read write back to a table that reads to the same rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <optional>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "zarn_base/log.hpp"
#include "zarn_sim/mutators.hpp"
#include "zarn_sim/rules_toml.hpp"

namespace {

using zarn_sim::mutators::Mutators;

// The text form of a record, every field written.
std::optional<toml::table> read(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

std::string text_of(const Mutators& m) {
  return fmt::format("resources={},build_speed={},toughness={},no_rush_minutes={},no_air={},no_naval={},"
                     "no_nukes={},no_artillery={},no_experimentals={}",
                     m.resources, m.build_speed, m.toughness, m.no_rush_minutes, int{m.no_air}, int{m.no_naval},
                     int{m.no_nukes}, int{m.no_artillery}, int{m.no_experimentals});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    zarn_base::log::set_level(spdlog::level::off);
    return true;
  }();
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const Mutators parsed = Mutators::parse(text);
  if (!(Mutators::parse(text_of(parsed)) == parsed)) __builtin_trap();

  const std::optional<toml::table> document = read(text);
  if (!document) return 0;
  const auto rules = zarn_sim::unit::rules_from_toml(*document);
  if (!rules) return 0;
  const std::optional<toml::table> again = read(zarn_sim::unit::rules_to_toml(*rules));
  if (!again) __builtin_trap();
  const auto reread = zarn_sim::unit::rules_from_toml(*again);
  if (!reread || !(*reread == *rules)) __builtin_trap();
  return 0;
}
