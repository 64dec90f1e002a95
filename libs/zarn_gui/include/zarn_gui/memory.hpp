// Per-id memory of a context: temporary values of any type under an id, for widgets and pages that
// keep state from one pass to the next. A value read as another type than the one stored reads as
// absent. Values live as long as the context and are never saved. Draw thread.
#pragma once

#include <any>
#include <optional>
#include <unordered_map>
#include <utility>

#include "zarn_gui/id.hpp"

namespace zarn_gui {

class Memory {
 public:
  template <typename T>
  void insert(Id id, T value) {
    values_[id] = std::move(value);
  }
  // The value stored under `id` if it is a T.
  template <typename T>
  std::optional<T> get(Id id) const {
    const auto found = values_.find(id);
    if (found == values_.end()) return std::nullopt;
    const T* value = std::any_cast<T>(&found->second);
    return value != nullptr ? std::optional<T>(*value) : std::nullopt;
  }
  // The T stored under `id`, made from `fallback` when absent or of another type.
  template <typename T>
  T& get_or_insert(Id id, T fallback) {
    std::any& slot = values_[id];
    if (T* value = std::any_cast<T>(&slot)) return *value;
    slot = std::move(fallback);
    return *std::any_cast<T>(&slot);
  }
  // Removes and gives the value if it is a T (a value of another type stays).
  template <typename T>
  std::optional<T> take(Id id) {
    const auto found = values_.find(id);
    if (found == values_.end()) return std::nullopt;
    T* value = std::any_cast<T>(&found->second);
    if (value == nullptr) return std::nullopt;
    std::optional<T> taken(std::move(*value));
    values_.erase(found);
    return taken;
  }
  void remove(Id id) { values_.erase(id); }
  size_t size() const { return values_.size(); }

 private:
  std::unordered_map<Id, std::any> values_;
};

}  // namespace zarn_gui
