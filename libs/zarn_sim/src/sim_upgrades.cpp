#include <algorithm>
#include <variant>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

EnhancementFit Sim::enhancement_fit(unit::UnitId id, std::uint16_t index) const {
  using Kind = EnhancementFit::Kind;
  const unit::Unit* subject = unit(id);
  if (subject == nullptr || subject->type_index >= unit_types->types.size()) return {Kind::Unavailable, 0};
  const auto& options = unit_types->types[subject->type_index].enhancements;
  if (index >= options.size() || subject->build_progress < Fx::from_int(1) || subject->dead) {
    return {Kind::Unavailable, 0};
  }
  const auto& installed = subject->enhancements;
  if (std::ranges::find(installed, index) != installed.end()) return {Kind::Installed, 0};
  if (subject->self_work) {
    const auto* job = std::get_if<std::uint16_t>(&subject->self_work->job);
    if (job != nullptr && *job == index) return {Kind::Installing, 0};
  }
  const defs::Enhancement& wanted = options[index];
  if (wanted.needs && std::ranges::find(installed, *wanted.needs) == installed.end()) {
    return {Kind::NeedsFirst, *wanted.needs};
  }
  for (const std::uint16_t present : installed) {
    if (present < options.size() && options[present].group == wanted.group) return {Kind::Replaces, present};
  }
  return {Kind::Fits, 0};
}

}  // namespace zarn_sim::sim
