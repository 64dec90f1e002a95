#include "zarn_game/i18n.hpp"

#include <memory>
#include <mutex>

namespace zarn_solvane::i18n {
namespace {

std::mutex catalogue_lock;
std::shared_ptr<const Catalogue>& in_force() {
  static std::shared_ptr<const Catalogue> catalogue = std::make_shared<const Catalogue>();
  return catalogue;
}

}  // namespace

std::string t(std::string_view english) {
  std::shared_ptr<const Catalogue> catalogue;
  {
    const std::scoped_lock lock(catalogue_lock);
    catalogue = in_force();
  }
  const auto found = catalogue->find(english);
  return found == catalogue->end() ? std::string(english) : found->second;
}

std::string tf(std::string_view english, std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  const std::string text = t(english);
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    const std::size_t close = open == std::string::npos ? std::string::npos : text.find('}', open);
    if (close == std::string::npos) break;
    const std::string_view name = std::string_view(text).substr(open + 1, close - open - 1);
    out.append(text, at, open - at);
    bool filled = false;
    for (const auto& [key, value] : values) {
      if (key == name) {
        out += value;
        filled = true;
        break;
      }
    }
    if (!filled) out.append(text, open, close - open + 1);
    at = close + 1;
  }
  out.append(text, at);
  return out;
}

void set_catalogue(Catalogue catalogue) {
  auto next = std::make_shared<const Catalogue>(std::move(catalogue));
  const std::scoped_lock lock(catalogue_lock);
  in_force() = std::move(next);
}

}  // namespace zarn_solvane::i18n
