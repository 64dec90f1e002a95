// The model library's development switches: environment variables read once, at first use, and
// kept for the rest of the process. Default-on switches are turned off only by the exact value
// "0", default-off ones on only by the exact value "1"; a value that is not valid text counts as
// unset. The parsers are pure; the readers are safe from any thread (each value is computed once
// under a once-only guard and then read without locking).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "zarn_base/bytes.hpp"

namespace zarn_render::model::switches {

// The raw value of an environment variable, as bytes; none when unset.
using Raw = std::optional<std::string_view>;

// On unless the value is exactly "0".
bool default_on(Raw value);
// On only when the value is exactly "1".
bool default_off(Raw value);
// A bank size of the texture arrays: decimal digits with one optional leading "+", fitting 32 bits
// and at least 16; anything else is none.
std::optional<std::uint32_t> texture_bank_value(Raw value);
// The whole file the value names; none when unset or when it cannot be read.
std::optional<zarn_base::Bytes> room_model_value(Raw value);

// The process-wide values.
bool mend();            // ZARN_MEND: the mending stages
bool forms();           // ZARN_FORMS: the stages that add forms, unless the library decides
bool rounded();         // ZARN_ROUNDED: rounding of the detail, unless the library decides
bool solvane_detail();  // ZARN_SOLVANE_DETAIL: drawing detail variants
bool show_backs();      // ZARN_SHOW_BACKS: the magenta backs pass
std::optional<std::uint32_t> texture_bank();           // ZARN_TEXTURE_BANK
const std::optional<zarn_base::Bytes>& room_model();   // ZARN_ROOM_MODEL

// The switches the model build reads, gathered so that a build can be given other values.
struct BuildSwitches {
  bool mend = true;
  bool forms = true;
  bool rounded = true;
  static BuildSwitches current() { return {switches::mend(), switches::forms(), switches::rounded()}; }
};

}  // namespace zarn_render::model::switches
