// The `keys` table of the settings record: the key bindings the player changed, by action name.
#pragma once

#include <map>
#include <string>

namespace zarn_config {

struct Keys {
  // Action name to binding text; only the player's changes. Written sorted by action name.
  std::map<std::string, std::string> bindings;

  friend bool operator==(const Keys&, const Keys&) = default;
};

}  // namespace zarn_config
