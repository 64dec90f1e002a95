#include "zarn_data/effect.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zarn_base/numeric.hpp"
#include "zarn_base/text.hpp"
#include "zarn_data/read.hpp"

namespace zarn_data::effect {
namespace {

using zarn_formats::tdf::TdfSection;

constexpr std::array<std::string_view, 10> kKindNames = {"spark", "ember", "glow",  "fire",     "dust",
                                                          "smoke", "dirt",  "spray", "fireball", "ring"};
constexpr std::array<std::string_view, 5> kDirectionNames = {"forward", "back", "up", "down", "out"};

template <std::size_t N>
std::optional<std::size_t> name_index(const std::array<std::string_view, N>& names, std::string_view text) {
  const std::string_view word = read::trim(text);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (zarn_base::ascii_iequals(word, names[i])) {
      return i;
    }
  }
  return std::nullopt;
}


struct Printer {
  std::string operator()(const EffectProblem::UnknownKind& p) const {
    return fmt::format("UnknownKind {{ burst: {}, kind: {} }}", zarn_base::debug_quoted(p.burst), zarn_base::debug_quoted(p.kind));
  }
  std::string operator()(const EffectProblem::BadValue& p) const {
    return fmt::format("BadValue {{ burst: {}, key: {}, value: {} }}", zarn_base::debug_quoted(p.burst), zarn_base::debug_quoted(p.key),
                       zarn_base::debug_quoted(p.value));
  }
  std::string operator()(const EffectProblem::TooManyBursts& p) const {
    return fmt::format("TooManyBursts {{ bursts: {} }}", p.bursts);
  }
  std::string operator()(const EffectProblem::TooMany& p) const {
    return fmt::format("TooMany {{ burst: {}, count: {} }}", zarn_base::debug_quoted(p.burst), p.count);
  }
  std::string operator()(const EffectProblem::Empty&) const { return "Empty"; }
};

// The numbers of a value that takes `N` of them (a pair also takes a single number for both):
// none when a piece is no number, a number is not finite, or the count does not fit.
template <std::size_t N>
std::optional<std::array<double, N>> number_list(std::string_view text) {
  std::vector<double> numbers;
  for (const auto piece : read::split(text, read::kListSeparators)) {
    const auto value = read::parse_decimal(piece);
    if (!value || !std::isfinite(*value)) {
      return std::nullopt;
    }
    numbers.push_back(*value);
  }
  std::array<double, N> result{};
  if (numbers.size() == N) {
    std::copy(numbers.begin(), numbers.end(), result.begin());
    return result;
  }
  if (N == 2 && numbers.size() == 1) {
    result.fill(numbers.front());
    return result;
  }
  return std::nullopt;
}

// Reads the burst's keys into its fields, recording a refused value as a problem.
class BurstReader {
 public:
  BurstReader(const TdfSection& section, const std::string& burst, std::vector<EffectProblem>& problems)
      : section_(section), burst_(burst), problems_(problems) {}

  template <std::size_t N>
  std::optional<std::array<float, N>> numbers(std::string_view key, double low, double high) {
    const auto raw = section_.get(key);
    if (!raw) {
      return std::nullopt;
    }
    const auto values = number_list<N>(*raw);
    if (!values) {
      bad_value(key, *raw);
      return std::nullopt;
    }
    std::array<float, N> clamped{};
    for (std::size_t i = 0; i < N; ++i) {
      clamped[i] = static_cast<float>(std::clamp((*values)[i], low, high));
    }
    return clamped;
  }

  std::optional<float> number(std::string_view key, double low, double high) {
    const auto value = numbers<1>(key, low, high);
    return value ? std::optional<float>(value->front()) : std::nullopt;
  }

  std::uint32_t count() {
    const auto raw = section_.get("count");
    if (!raw) {
      return 1;
    }
    const auto value = read::parse_decimal(read::trim(*raw));
    if (!value || !std::isfinite(*value)) {
      bad_value("count", *raw);
      return 1;
    }
    if (*value > kMaxBurstCount) {
      problems_.push_back({EffectProblem::TooMany{burst_, zarn_base::saturate_cast<std::int64_t>(*value)}});
    }
    const double rounded = std::round(*value);  // halves away from zero
    return std::min(zarn_base::saturate_cast<std::uint32_t>(rounded), kMaxBurstCount);
  }

  std::optional<BurstDirection> direction() {
    const auto raw = section_.get("direction");
    if (!raw) {
      return std::nullopt;
    }
    auto direction = BurstDirection::named(*raw);
    if (!direction) {
      bad_value("direction", *raw);
    }
    return direction;
  }

  // "0" and "false" (any case) are off; every other value, the empty one included, is on.
  std::optional<bool> flag(std::string_view key) const {
    const auto raw = section_.get(key);
    if (!raw) {
      return std::nullopt;
    }
    const std::string_view value = read::trim(*raw);
    return !(value == "0" || zarn_base::ascii_iequals(value, "false"));
  }

 private:
  void bad_value(std::string_view key, std::string_view raw) {
    problems_.push_back({EffectProblem::BadValue{burst_, std::string(key), std::string(raw)}});
  }

  const TdfSection& section_;
  const std::string& burst_;
  std::vector<EffectProblem>& problems_;
};

}  // namespace

std::optional<BurstKind> BurstKind::named(std::string_view text) {
  const auto index = name_index(kKindNames, text);
  return index ? std::optional<BurstKind>(static_cast<Value>(*index)) : std::nullopt;
}

std::optional<BurstDirection> BurstDirection::named(std::string_view text) {
  const auto index = name_index(kDirectionNames, text);
  return index ? std::optional<BurstDirection>(static_cast<Value>(*index)) : std::nullopt;
}

std::string EffectProblem::debug() const { return std::visit(Printer{}, value); }

std::string debug(const std::vector<EffectProblem>& problems) {
  std::string out = "[";
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (i > 0) {
      out += ", ";
    }
    out += problems[i].debug();
  }
  out += ']';
  return out;
}

std::optional<BurstDef> BurstDef::from_tdf(const TdfSection& section, std::vector<EffectProblem>& problems) {
  BurstDef burst;
  burst.name = std::string(read::trim(section.name));
  const std::string_view kind_text = read::trim(section.get("kind").value_or(""));
  const auto kind = BurstKind::named(kind_text);
  if (!kind) {
    problems.push_back({EffectProblem::UnknownKind{burst.name, std::string(kind_text)}});
    return std::nullopt;
  }
  burst.kind = *kind;

  BurstReader reader(section, burst.name, problems);
  burst.count = reader.count();
  burst.direction = reader.direction();
  burst.radius = reader.number("radius", 0, 2048);
  burst.vertical = reader.number("vertical", 0, 1);
  burst.cone = reader.number("cone", 0, 180);
  burst.speed = reader.numbers<2>("speed", 0, 4096);
  burst.inherit = reader.number("inherit", 0, 1).value_or(0.0f);
  burst.life = reader.numbers<2>("life", 0, 20);
  burst.size = reader.numbers<2>("size", 0, 2048);
  burst.color = reader.numbers<3>("color", 0, 64);
  burst.end_color = reader.numbers<3>("endcolor", 0, 64);
  burst.intensity = reader.number("intensity", 0, 64);
  burst.gravity = reader.number("gravity", -4096, 4096);
  burst.drag = reader.number("drag", 0, 100);
  burst.over = reader.number("over", 0, 10).value_or(0.0f);
  burst.delay = reader.number("delay", 0, 10).value_or(0.0f);
  burst.offset = reader.numbers<3>("offset", -2048, 2048).value_or(Triple{0, 0, 0});
  burst.collide = reader.flag("collide");
  burst.cold = reader.flag("cold").value_or(false);
  burst.ground = reader.flag("ground").value_or(false);
  return burst;
}

std::pair<EffectDef, std::vector<EffectProblem>> EffectDef::from_tdf(const TdfSection& section) {
  EffectDef effect;
  std::vector<EffectProblem> problems;
  if (section.sections.size() > kMaxBursts) {
    problems.push_back({EffectProblem::TooManyBursts{section.sections.size()}});
  }
  bool left_out_for_kind = false;
  const std::size_t visited = std::min(section.sections.size(), kMaxBursts);
  for (std::size_t i = 0; i < visited; ++i) {
    if (auto burst = BurstDef::from_tdf(section.sections[i], problems)) {
      effect.bursts.push_back(std::move(*burst));
    } else {
      left_out_for_kind = true;
    }
  }
  effect.name = zarn_base::ascii_upper(read::trim(section.name));
  if (effect.bursts.empty() && !left_out_for_kind) {
    problems.push_back({EffectProblem::Empty{}});
  }
  return {std::move(effect), std::move(problems)};
}

}  // namespace zarn_data::effect
