#include "zarn_config/maps.hpp"

#include <algorithm>

#include "zarn_base/text.hpp"

namespace zarn_config::maps {

std::string Maps::key(std::string_view source, std::string_view name) {
  return zarn_base::ascii_lower(source) + "|" + stem(name);
}

std::string Maps::stem(std::string_view name) {
  std::string out = zarn_base::ascii_lower(name);
  std::ranges::replace(out, '\\', '/');
  return out;
}

bool Maps::is_disabled(std::string_view source, std::string_view name) const {
  return std::ranges::find(disabled, key(source, name)) != disabled.end();
}

bool Maps::is_favourite(std::string_view name) const {
  return std::ranges::find(favourites, stem(name)) != favourites.end();
}

}  // namespace zarn_config::maps
