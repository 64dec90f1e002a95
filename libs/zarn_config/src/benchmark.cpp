#include "zarn_config/benchmark.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include <nlohmann/json.hpp>

#include "tables.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_base/overloaded.hpp"

namespace zarn_config::benchmark {
namespace {

using Json = nlohmann::ordered_json;

constexpr float kWindowSeconds = 0.25f;
constexpr float kWindowsPerSecond = 4.0f;
constexpr float kHitchFactor = 3.0f;
constexpr float kHitchMinMs = 50.0f;
// Bucket edges of the histogram in milliseconds: 120, 90, 60, 40, 30 and 20 frames a second.
constexpr std::array<float, 6> kHistogramEdgesMs = {1000.0f / 120.0f, 1000.0f / 90.0f, 1000.0f / 60.0f,
                                                    1000.0f / 40.0f,  1000.0f / 30.0f, 1000.0f / 20.0f};

// ---- statistics ----

// The mean of the first `count` values as the frame rate it stands for; 0 when not positive.
float rate_of_slowest(const std::vector<float>& descending, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    sum += descending[i];
  }
  const double mean = sum / static_cast<double>(count);
  return mean > 0 ? static_cast<float>(1000.0 / mean) : 0.0f;
}

std::size_t share_count(std::size_t n, float share) {
  const float wanted = std::ceil(static_cast<float>(n) * share);
  return std::clamp<std::size_t>(zarn_base::saturate_cast<std::size_t>(wanted), 1, n);
}

float at_share(const std::vector<float>& descending, float share) {
  const auto index = zarn_base::saturate_cast<std::size_t>(std::floor(static_cast<float>(descending.size()) * share));
  return descending[std::min(index, descending.size() - 1)];
}

// ---- JSON ----

Json f32(float value) {
  if (!std::isfinite(value)) {
    return nullptr;
  }
  return zarn_toml::widen_shortest(value);
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json from_toml(const zarn_toml::Value& value);

Json from_toml(const zarn_toml::Table& table) {
  Json out = Json::object();
  for (const auto& [key, value] : table) {
    out[key] = from_toml(value);
  }
  return out;
}

Json from_toml(const zarn_toml::Value& value) {
  return std::visit(zarn_base::Overloaded{
                        [](const std::string& text) { return Json(text); },
                        [](std::int64_t number) { return Json(number); },
                        [](double number) { return std::isfinite(number) ? Json(number) : Json(nullptr); },
                        [](bool flag) { return Json(flag); },
                        [](const zarn_toml::Array& array) {
                          Json out = Json::array();
                          for (const auto& element : array) {
                            out.push_back(from_toml(element));
                          }
                          return out;
                        },
                        [](const zarn_toml::Table& table) { return from_toml(table); },
                        // The graphics table holds no dates or times.
                        [](const auto&) { return Json(nullptr); },
                    },
                    value.data);
}

Json json_of(const Stats& s) {
  return Json{{"frames", s.frames},        {"fps", f32(s.fps)},
              {"low1", f32(s.low1)},       {"low01", f32(s.low01)},
              {"frame_ms", f32(s.frame_ms)}, {"frame_p99", f32(s.frame_p99)},
              {"frame_p50", f32(s.frame_p50)}, {"frame_p90", f32(s.frame_p90)},
              {"hitches", s.hitches},      {"cpu_ms", f32(s.cpu_ms)},
              {"gpu_ms", f32(s.gpu_ms)},   {"tick_ms", f32(s.tick_ms)},
              {"ticks_per_second", f32(s.ticks_per_second)}, {"units", s.units}};
}

Json json_of(const System& s) {
  return Json{{"gpu", s.gpu},         {"backend", s.backend}, {"driver", s.driver},  {"cpu", s.cpu},
              {"threads", s.threads}, {"ram_mb", s.ram_mb},   {"vram_mb", s.vram_mb}};
}

Json json_of(const Part& p) {
  Json passes = Json::array();
  for (const auto& pass : p.passes) {
    passes.push_back(Json{{"pass", pass.pass}, {"ms", f32(pass.ms)}});
  }
  return Json{{"id", p.id},
              {"start", f32(p.start)},
              {"seconds", f32(p.seconds)},
              {"stats", json_of(p.stats)},
              {"passes", std::move(passes)},
              {"picture", optional_text(p.picture)}};
}

Json json_of(const Sample& s) {
  return Json{{"t", f32(s.t)},           {"part", s.part},           {"fps", f32(s.fps)},
              {"low", f32(s.low)},       {"cpu_ms", f32(s.cpu_ms)},  {"gpu_ms", f32(s.gpu_ms)},
              {"tick_ms", f32(s.tick_ms)}, {"units", s.units}};
}

template <class T, class F>
Json list(const std::vector<T>& items, F&& convert) {
  Json out = Json::array();
  for (const auto& item : items) {
    out.push_back(convert(item));
  }
  return out;
}

// ---- scores ----

struct CostModel {
  double (*pass)(double, double);
  double (*msaa)(std::uint32_t);
  double gpu_constant;
  double cpu_part_constant;
  double cpu_frame_constant;
  std::string_view cpu_part_id;
};

constexpr double kFullHdMpixels = 2.0736;  // 1920 x 1080
constexpr double kMinMpixels = 0.01;
constexpr double kMinTickMs = 0.01;
constexpr double kMinFrameCpuMs = 0.1;
constexpr double kRamReferenceMb = 16384;
constexpr double kBandwidthReferenceGbs = 39.6;
constexpr double kLatencyReferenceNs = 96;
constexpr double kMaxScore = 99999;
constexpr double kScoreScale = 10000;

// Halves away from zero, kept within 1 to 99999; 0 for anything not positive or not finite.
std::uint32_t final_score(double raw) {
  if (!std::isfinite(raw) || raw <= 0) {
    return 0;
  }
  return zarn_base::saturate_cast<std::uint32_t>(std::clamp(std::round(raw * kScoreScale), 1.0, kMaxScore));
}

}  // namespace

Stats summarize(std::span<const FrameSample> frames) {
  Stats stats;
  const std::size_t n = frames.size();
  if (n == 0) {
    return stats;
  }
  stats.frames = zarn_base::saturate_cast<std::uint32_t>(n);
  std::vector<float> times;
  times.reserve(n);
  double frame_sum = 0;
  double cpu_sum = 0;
  double gpu_sum = 0;
  std::size_t gpu_frames = 0;
  std::uint64_t tick_count = 0;
  double tick_ms_sum = 0;
  for (const auto& frame : frames) {
    times.push_back(frame.frame_ms);
    frame_sum += frame.frame_ms;
    cpu_sum += frame.cpu_ms;
    if (frame.gpu_ms) {
      gpu_sum += *frame.gpu_ms;
      ++gpu_frames;
    }
    tick_count += frame.ticks;
    tick_ms_sum += frame.tick_ms;
    stats.units = std::max(stats.units, frame.units);
  }
  std::ranges::sort(times, [](float a, float b) { return std::strong_order(a, b) > 0; });
  stats.frame_p99 = at_share(times, 0.01f);
  stats.frame_p90 = at_share(times, 0.1f);
  stats.frame_p50 = at_share(times, 0.5f);
  stats.low1 = rate_of_slowest(times, share_count(n, 0.01f));
  stats.low01 = rate_of_slowest(times, share_count(n, 0.001f));
  const double count = static_cast<double>(n);
  stats.fps = frame_sum > 0 ? static_cast<float>(count * 1000.0 / frame_sum) : 0.0f;
  stats.frame_ms = static_cast<float>(frame_sum / count);
  const float hitch_ms = kHitchFactor * stats.frame_p50;
  stats.hitches = zarn_base::saturate_cast<std::uint32_t>(std::ranges::count_if(
      frames, [&](const FrameSample& f) { return f.frame_ms >= hitch_ms && f.frame_ms >= kHitchMinMs; }));
  stats.cpu_ms = static_cast<float>(cpu_sum / count);
  stats.gpu_ms = gpu_frames == 0 ? 0.0f : static_cast<float>(gpu_sum / static_cast<double>(gpu_frames));
  const double ticks = static_cast<double>(tick_count);
  stats.tick_ms = tick_count != 0 ? static_cast<float>(tick_ms_sum / ticks) : 0.0f;
  const double seconds = frame_sum / 1000.0;
  stats.ticks_per_second = seconds > 0 ? static_cast<float>(ticks / seconds) : 0.0f;
  return stats;
}

std::vector<Sample> timeline(std::span<const TaggedFrame> frames) {
  std::vector<Sample> samples;
  if (frames.empty()) {
    return samples;
  }
  std::vector<FrameSample> window;
  float start = frames.front().second.t;
  std::uint8_t part = frames.front().first;
  const auto close = [&] {
    const Stats stats = summarize(window);
    float slowest = 0;
    for (const auto& frame : window) {
      slowest = std::fmax(slowest, frame.frame_ms);
    }
    samples.push_back(Sample{.t = start,
                             .part = part,
                             .fps = stats.fps,
                             .low = slowest > 0 ? 1000.0f / slowest : 0.0f,
                             .cpu_ms = stats.cpu_ms,
                             .gpu_ms = stats.gpu_ms,
                             .tick_ms = stats.tick_ms,
                             .units = stats.units});
    window.clear();
  };
  for (const auto& [frame_part, frame] : frames) {
    if (!window.empty() && (frame_part != part || !(frame.t < start + kWindowSeconds))) {
      close();
      if (frame_part != part) {
        part = frame_part;
        start = frame.t;
      } else {
        // Stay on the part's quarter-second grid across frames that skip whole windows.
        start += std::floor((frame.t - start) * kWindowsPerSecond) * kWindowSeconds;
      }
    }
    window.push_back(frame);
  }
  close();
  return samples;
}

std::array<std::uint32_t, 7> histogram(std::span<const TaggedFrame> frames, const std::vector<bool>& kept_out) {
  std::array<std::uint32_t, 7> counts{};
  for (const auto& [part, frame] : frames) {
    if (part >= kept_out.size() || kept_out[part]) {
      continue;
    }
    const auto edge = std::ranges::find_if(kHistogramEdgesMs, [&](float edge_ms) { return frame.frame_ms < edge_ms; });
    auto& count = counts[static_cast<std::size_t>(edge - kHistogramEdgesMs.begin())];
    count = count == UINT32_MAX ? count : count + 1;
  }
  return counts;
}

double pass_cost(double a, double b) { return 2.45 + 1.09 * a + 0.326 * b; }

double msaa_cost(std::uint32_t samples) {
  if (samples <= 1) {
    return 0.795;
  }
  if (samples == 2) {
    return 0.903;
  }
  return samples <= 4 ? 1.0 : 1.128;
}

namespace first {

double pass_cost(double a, double b) { return 1.97 + 1.09 * a + 0.18 * b; }

double msaa_cost(std::uint32_t samples) {
  if (samples <= 1) {
    return 0.78;
  }
  if (samples == 2) {
    return 0.91;
  }
  return samples <= 4 ? 1.0 : 1.11;
}

}  // namespace first

Scores Report::scores() const {
  static constexpr CostModel kFirst{first::pass_cost, first::msaa_cost, 5.46, 4.15, 6.3, "cinder"};
  static constexpr CostModel kCurrent{benchmark::pass_cost, benchmark::msaa_cost, 5.32, 14.8, 6.7, "swarm"};
  const CostModel& model = content <= 1 ? kFirst : kCurrent;

  const double mpixels = std::max(static_cast<double>(width) * static_cast<double>(height) / 1e6, kMinMpixels);
  const double scale = reference_scale;
  const double frame_time = gpu_timed && reference.gpu_ms > 0 ? reference.gpu_ms : reference.frame_ms;
  const double gpu_raw = model.gpu_constant / (frame_time * model.pass(kFullHdMpixels, kFullHdMpixels) /
                                               model.pass(scale * scale * mpixels, mpixels) / model.msaa(tested_msaa));

  double sim_tick_ms = kMinTickMs;
  const auto cpu_part = std::ranges::find(parts, model.cpu_part_id, &Part::id);
  if (cpu_part != parts.end()) {
    sim_tick_ms = std::fmax(cpu_part->stats.tick_ms, kMinTickMs);
  }
  // The CPU time of a frame without the simulation's share.
  const double frame_cpu_ms =
      std::fmax(static_cast<double>(reference.cpu_ms) -
                    static_cast<double>(reference.tick_ms) * reference.ticks_per_second / std::fmax(reference.fps, 1.0),
                kMinFrameCpuMs);
  const double cpu_raw = std::sqrt(model.cpu_part_constant / sim_tick_ms * model.cpu_frame_constant / frame_cpu_ms);

  const double ram_factor =
      system.ram_mb != 0 ? std::sqrt(std::clamp(static_cast<double>(system.ram_mb) / kRamReferenceMb, 0.25, 1.0)) : 1.0;
  const double memory_raw = ram_factor * std::sqrt(memory.bandwidth_gbs / kBandwidthReferenceGbs) *
                            std::sqrt(kLatencyReferenceNs / std::fmax(memory.latency_ns, 1.0));

  Scores scores{.cpu = final_score(cpu_raw), .gpu = final_score(gpu_raw), .memory = final_score(memory_raw)};
  if (scores.memory != 0 && scores.gpu != 0 && scores.cpu != 0) {
    const double weighted = 0.5 * std::log(scores.gpu) + 0.35 * std::log(scores.cpu) + 0.15 * std::log(scores.memory);
    scores.overall = zarn_base::saturate_cast<std::uint32_t>(std::round(std::exp(weighted)));
  }
  return scores;
}

std::string Report::to_json() const {
  const Json document{
      {"format", format},
      {"content", content},
      {"mode", choice_name(mode)},
      {"version", version},
      {"when", when},
      {"system", json_of(system)},
      {"graphics", from_toml(detail::write_table(graphics))},
      {"rendered_unit_skin", optional_text(rendered_unit_skin)},
      {"rendered_enemy_unit_skin", optional_text(rendered_enemy_unit_skin)},
      {"reduced_motion", reduced_motion},
      {"reduced_flashes", reduced_flashes},
      {"width", width},
      {"height", height},
      {"refresh_hz", f32(refresh_hz)},
      {"parts", list(parts, [](const Part& p) { return json_of(p); })},
      {"timeline", list(timeline, [](const Sample& s) { return json_of(s); })},
      {"levels", list(levels, [](const LevelRun& l) { return Json{{"level", choice_name(l.level)}, {"stats", json_of(l.stats)}}; })},
      {"effects", list(effects, [](const EffectRun& e) { return Json{{"effect", choice_name(e.effect)}, {"stats", json_of(e.stats)}}; })},
      {"histogram", histogram},
      {"all", json_of(all)},
      {"reference", json_of(reference)},
      {"reference_scale", f32(reference_scale)},
      {"tested_msaa", tested_msaa},
      {"memory", Json{{"peak_mb", memory.peak_mb},
                      {"bandwidth_gbs", f32(memory.bandwidth_gbs)},
                      {"latency_ns", f32(memory.latency_ns)}}},
      {"gpu_timed", gpu_timed},
      {"left_out", left_out},
  };
  // Texts that are not UTF-8 (a driver's name) are written with U+FFFD rather than failing.
  return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zarn_config::benchmark
