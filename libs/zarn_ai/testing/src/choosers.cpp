#include "zarn_ai/testing/choosers.hpp"

#include <utility>

namespace zarn_ai::testing {

economy::Choosers RecordingChoosers::table() {
  economy::Choosers c = economy::Choosers::real();
  const std::pair<const char*, economy::Chooser*> entries[] = {
      {"extractor", &c.extractor},
      {"geo", &c.geo},
      {"plant", &c.plant},
      {"energy", &c.energy},
      {"fusion", &c.fusion},
      {"maker", &c.maker},
      {"storage", &c.storage},
      {"storage_beside", &c.storage_beside},
      {"factory", &c.factory},
      {"crossing_factory", &c.crossing_factory},
      {"cheapest_factory", &c.cheapest_factory},
      {"transport_factory", &c.transport_factory},
      {"tech_factory", &c.tech_factory},
      {"next_tier", &c.next_tier},
      {"shipyard", &c.shipyard},
      {"aa", &c.aa},
      {"defense", &c.defense},
      {"outpost", &c.outpost},
      {"upgrade", &c.upgrade},
      {"wreck", &c.wreck},
      {"clear", &c.clear},
      {"assist", &c.assist},
      {"factory_tower", &c.factory_tower},
      {"projects", &c.projects},
      {"big_build_help", &c.big_build_help},
      {"shield", &c.shield},
  };
  for (const auto& [name, entry] : entries) {
    *entry = [this, name = std::string(name)](const economy::Ask&,
                                             const economy::ChooserArgs& args) -> std::optional<Task> {
      calls.push_back({name, {args.options.begin(), args.options.end()}, args.opening, args.number, args.urgent});
      const auto found = answers.find(name);
      if (found == answers.end()) return std::nullopt;
      return found->second;
    };
  }
  c.factory_to_help = [this](const economy::Ask&, std::int64_t limit) -> std::optional<UnitId> {
    calls.push_back({"factory_to_help", {}, false, limit, false});
    const auto found = answers.find("factory_to_help");
    if (found == answers.end()) return std::nullopt;
    if (const auto* guard = std::get_if<Task::Guard>(&found->second)) return guard->target;
    return std::nullopt;
  };
  return c;
}

std::vector<std::string> RecordingChoosers::names() const {
  std::vector<std::string> out;
  for (const ChooserCall& call : calls) out.push_back(call.name);
  return out;
}

const ChooserCall* RecordingChoosers::find(const std::string& name) const {
  for (const ChooserCall& call : calls) {
    if (call.name == name) return &call;
  }
  return nullptr;
}

}  // namespace zarn_ai::testing
