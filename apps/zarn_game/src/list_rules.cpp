#include "zarn_game/list_rules.hpp"

#include <charconv>
#include <limits>
#include <map>

#include "zarn_game/game.hpp"
#include "zarn_ui/i18n.hpp"

namespace zarn_solvane::game {
namespace {

constexpr Square128 kMaxSquare = ~Square128{0};

Square128 square(std::int64_t a, std::int64_t b) {
  const __int128 d = static_cast<__int128>(a) - b;
  const Square128 magnitude = static_cast<Square128>(d < 0 ? -d : d);
  if (magnitude != 0 && magnitude > kMaxSquare / magnitude) return kMaxSquare;
  return magnitude * magnitude;
}

Square128 add(Square128 a, Square128 b) { return a > kMaxSquare - b ? kMaxSquare : a + b; }

}  // namespace

std::vector<zarn_sim::fixed::FxVec3> ground_points(std::vector<std::pair<float, float>>&& points) {
  std::vector<zarn_sim::fixed::FxVec3> out;
  out.reserve(points.size());
  for (const auto& [x, z] : points) out.push_back(fx_vec(x, 0.0F, z));
  points.clear();
  return out;
}

std::optional<Farthest> farthest_point(std::span<const zarn_sim::fixed::FxVec3> candidates,
                                       std::span<const zarn_sim::fixed::FxVec3> references) {
  std::optional<Farthest> best;
  for (const auto& candidate : candidates) {
    Square128 score = kMaxSquare;
    for (const auto& reference : references) {
      score = std::min(score, add(square(candidate.x.raw(), reference.x.raw()),
                                  square(candidate.z.raw(), reference.z.raw())));
    }
    if (!best || score >= best->score) best = Farthest{candidate, score};
  }
  return best;
}

std::vector<std::int32_t> numbers_in(std::string_view text) {
  std::vector<std::int32_t> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    std::string_view digits = text.substr(start, end - start);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);
    std::uint64_t magnitude = 0;
    const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    const bool whole = !digits.empty() && error == std::errc{} && at == digits.data() + digits.size();
    const std::int64_t value = negative ? -static_cast<std::int64_t>(std::min<std::uint64_t>(magnitude, 1ULL << 40))
                                        : static_cast<std::int64_t>(std::min<std::uint64_t>(magnitude, 1ULL << 40));
    if (whole && value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
      out.push_back(static_cast<std::int32_t>(value));
    }
    start = end + 1;
  }
  return out;
}

std::map<zarn_sim::unit::UnitId, std::uint8_t> removed_owners(std::span<const zarn_sim::events::SimEvent> events) {
  std::map<zarn_sim::unit::UnitId, std::uint8_t> out;
  for (const auto& event : events) {
    if (const auto* removed = std::get_if<zarn_sim::events::SimEvent::UnitRemoved>(
            static_cast<const zarn_sim::events::SimEvent::Variant*>(&event))) {
      out[removed->unit] = removed->owner;
    }
  }
  return out;
}

std::vector<records::RecordedTick> history_after(std::span<const records::RecordedTick> history, std::uint64_t tick) {
  std::vector<records::RecordedTick> out;
  for (const auto& entry : history) {
    if (entry.tick > tick) out.push_back(entry);
  }
  return out;
}

void place_pieces(std::span<const std::array<float, 16>> pieces, const std::array<float, 16>& root,
                  std::vector<std::array<float, 16>>& out) {
  for (const auto& piece : pieces) {
    std::array<float, 16> placed{};
    if (std::any_of(piece.begin(), piece.end(), [](float v) { return v != 0.0F; })) {
      for (std::size_t column = 0; column < 4; ++column) {
        for (std::size_t row = 0; row < 4; ++row) {
          float sum = 0.0F;
          for (std::size_t k = 0; k < 4; ++k) sum += root[k * 4 + row] * piece[column * 4 + k];
          placed[column * 4 + row] = sum;
        }
      }
    }
    out.push_back(placed);
  }
}

namespace {

bool within(const GroundRect& view, float x, float z, float margin) {
  return x >= view.min_x - margin && x <= view.max_x + margin && z >= view.min_z - margin && z <= view.max_z + margin;
}

}  // namespace

std::vector<std::pair<const SceneUnit*, std::size_t>> units_in_view(
    std::span<const SceneUnit> units, const GroundRect& view, float reference_height,
    const std::map<zarn_sim::unit::UnitId, std::size_t>& draw_index) {
  std::vector<std::pair<const SceneUnit*, std::size_t>> out;
  for (const SceneUnit& unit : units) {
    const float margin = unit.radius + 1.5F * std::max(unit.y - reference_height, 0.0F) + 32.0F;
    if (!within(view, unit.x, unit.z, margin)) continue;
    const auto entry = draw_index.find(unit.unit);
    if (entry != draw_index.end()) out.emplace_back(&unit, entry->second);
  }
  return out;
}

std::vector<FeatureInstance> features_in_view(std::span<const FeatureInstance> instances, const GroundRect& view) {
  std::vector<FeatureInstance> out;
  for (const FeatureInstance& instance : instances) {
    if (within(view, instance.position[0], instance.position[2], instance.size + 60.0F)) out.push_back(instance);
  }
  return out;
}

bool highlighted(std::span<const zarn_sim::unit::UnitId> set, std::optional<zarn_sim::unit::UnitId> extra,
                 zarn_sim::unit::UnitId unit) {
  return extra == unit || std::find(set.begin(), set.end(), unit) != set.end();
}

std::vector<std::string> distinct_names(const std::vector<std::string>& names) {
  std::map<std::string_view, std::size_t> counts;
  for (const auto& name : names) ++counts[name];
  std::vector<std::string> out;
  out.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    out.push_back(counts[names[i]] > 1 ? zarn_ui::i18n::tf("{name} {n}", {{"name", names[i]}, {"n", i + 1}}) : names[i]);
  }
  return out;
}

}  // namespace zarn_solvane::game
