// The game program's environment: a snapshot of the process's variables, injected into the code
// that reads switches so tests can hand in their own, and the value kinds the switches share.
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarn_solvane::env {

// ---- Value kinds over one text ----

// White space (ASCII and Unicode) removed from both ends.
std::string_view trim(std::string_view text);
// An unsigned 32-bit decimal number: an optional "+" and digits only, at most 4294967295.
std::optional<std::uint32_t> whole(std::string_view text);
// A 32-bit real number in decimal notation: optional sign, digits with an optional point and
// fraction (at least one digit), optional exponent; or "inf", "infinity", "nan" in any case.
std::optional<float> real(std::string_view text);
// Two real numbers separated by ",", each trimmed.
std::optional<std::pair<float, float>> point(std::string_view text);

// One piece of a FRAME:REST list: the text before the first ":" and the text after it, both as
// written (the piece itself trimmed).
struct Entry {
  std::string_view frame;
  std::string_view rest;
  std::string_view piece;  // the whole trimmed piece, for warnings
  bool has_colon = false;
};
// The text cut at every ";", each piece trimmed, empty pieces skipped.
std::vector<Entry> entries(std::string_view text);

// ---- The snapshot ----

class Env {
 public:
  Env() = default;
  explicit Env(std::map<std::string, std::string, std::less<>> variables) : variables_(std::move(variables)) {}
  // The process's environment now.
  static Env process();

  // The value as the system holds it (any bytes); none when unset.
  std::optional<std::string> raw(std::string_view name) const;
  // The value when it is set and valid UTF-8; none otherwise.
  std::optional<std::string> text(std::string_view name) const;
  bool is_set(std::string_view name) const { return raw(name).has_value(); }

  // Whether the value is exactly `word` (valid UTF-8, nothing trimmed).
  bool exactly(std::string_view name, std::string_view word) const;
  // On unless the value is exactly "0".
  bool off_switch(std::string_view name) const { return !exactly(name, "0"); }
  // On only when the value is exactly "1".
  bool on_switch(std::string_view name) const { return exactly(name, "1"); }
  // The value as a whole number (trimmed first when `trimmed`); none when unset or not one.
  std::optional<std::uint32_t> whole(std::string_view name, bool trimmed) const;
  // The value as a real number (trimmed first when `trimmed`); none when unset or not one.
  std::optional<float> real(std::string_view name, bool trimmed) const;

 private:
  std::map<std::string, std::string, std::less<>> variables_;
};

}  // namespace zarn_solvane::env
