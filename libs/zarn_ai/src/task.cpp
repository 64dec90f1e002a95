#include "zarn_ai/task.hpp"

#include <fmt/format.h>

namespace zarn_ai {

namespace {

std::string text(const zarn_sim::fixed::FxVec3& v) { return v.debug(); }
std::string text(const zarn_sim::unit::UnitId& id) { return fmt::format("UnitId({}, {})", id.slot, id.generation); }
std::string text(std::uint64_t n) { return std::to_string(n); }

}  // namespace

std::string debug_text(const Task& task) {
  return std::visit(
      [](const auto& t) -> std::string {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, Task::Build>) return fmt::format("Build({}, {})", text(t.type), text(t.site));
        if constexpr (std::is_same_v<T, Task::ReclaimBuild>) {
          return fmt::format("ReclaimBuild({}, {}, {})", text(t.feature), text(t.type), text(t.site));
        }
        if constexpr (std::is_same_v<T, Task::Repair>) return fmt::format("Repair({})", text(t.target));
        if constexpr (std::is_same_v<T, Task::Guard>) return fmt::format("Guard({})", text(t.target));
        if constexpr (std::is_same_v<T, Task::Move>) return fmt::format("Move({})", text(t.point));
        if constexpr (std::is_same_v<T, Task::Upgrade>) {
          return fmt::format("Upgrade({}, {}, {})", text(t.deposit), text(t.structure), text(t.type));
        }
        if constexpr (std::is_same_v<T, Task::Reclaim>) return fmt::format("Reclaim({})", text(t.feature));
      },
      static_cast<const Task::Variant&>(task));
}

}  // namespace zarn_ai
