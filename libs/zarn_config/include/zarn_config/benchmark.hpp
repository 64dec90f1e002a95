// What the game program's benchmark and the launcher share: the benchmark report and its JSON form,
// the statistics of measured frames, the quarter-second timeline, the frame-time histogram, the
// four scores with their cost models, and the two memory measurements. The game program fills and
// writes the report; the launcher scores it. Everything is pure and safe on any thread, except the
// memory measurements, which take a moment and are meant for an otherwise idle machine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zarn_config/choice.hpp"
#include "zarn_config/graphics.hpp"

namespace zarn_config::benchmark {

// The layout version of the report and the version of the test content this program writes. The
// content version picks the scores' cost model.
inline constexpr std::uint32_t kReportFormat = 2;
inline constexpr std::uint32_t kContentVersion = 2;

// The measurement of one frame.
struct FrameSample {
  std::optional<float> gpu_ms;
  float t = 0;  // seconds since the start of the measurement
  float frame_ms = 0;
  float cpu_ms = 0;
  std::uint32_t ticks = 0;  // simulation ticks run during the frame
  float tick_ms = 0;        // milliseconds spent in those ticks
  std::uint32_t units = 0;
};

// A frame with the index of the run's part it belongs to.
using TaggedFrame = std::pair<std::uint8_t, FrameSample>;

// Statistics over frames (`summarize`); all zero for no frames.
struct Stats {
  std::uint32_t frames = 0;
  float fps = 0;
  float low1 = 0;   // frame rate of the slowest 1 % of frames
  float low01 = 0;  // ... and of the slowest 0.1 %
  float frame_ms = 0;
  float frame_p99 = 0;
  float frame_p50 = 0;
  float frame_p90 = 0;
  std::uint32_t hitches = 0;
  float cpu_ms = 0;
  float gpu_ms = 0;
  float tick_ms = 0;
  float ticks_per_second = 0;
  std::uint32_t units = 0;

  friend bool operator==(const Stats&, const Stats&) = default;
};

// One window of the timeline: at most a quarter second of one part.
struct Sample {
  float t = 0;  // the window's start in seconds
  std::uint8_t part = 0;
  float fps = 0;
  float low = 0;  // 1000 / the slowest frame of the window
  float cpu_ms = 0;
  float gpu_ms = 0;
  float tick_ms = 0;
  std::uint32_t units = 0;

  friend bool operator==(const Sample&, const Sample&) = default;
};

struct PassTime {
  std::string pass;  // the render pass's name
  float ms = 0;
};

struct Part {
  std::string id;
  float start = 0;    // seconds from the run's start
  float seconds = 0;  // duration
  Stats stats;
  std::vector<PassTime> passes;
  std::optional<std::string> picture;
};

struct LevelRun {
  Preset level = Preset::Low;
  Stats stats;
};

// An entry of the effects test: High with everything on, or High with that one effect off.
enum class Effect : std::uint8_t {
  High,
  RayTracing,
  Reflections,
  Shadows,
  AmbientOcclusion,
  Trees,
  HdSurfaces,
  Weather,
  HeatHaze,
  RenderScale,
};

struct EffectRun {
  Effect effect = Effect::High;
  Stats stats;
};

struct Memory {
  std::uint64_t peak_mb = 0;
  float bandwidth_gbs = 0;  // from `memory_bandwidth`
  float latency_ns = 0;     // from `memory_latency_ns`
};

struct System {
  std::string gpu;
  std::string backend;
  std::string driver;
  std::string cpu;
  std::uint32_t threads = 0;
  std::uint64_t ram_mb = 0;  // 0 when unknown
  std::uint64_t vram_mb = 0;
};

enum class Mode : std::uint8_t { Full, Quick };

// Overall, CPU, GPU and memory. The last three are 0 (not measurable) or 1 to 99999; the overall
// is 0 when any of them is.
struct Scores {
  std::uint32_t overall = 0;
  std::uint32_t cpu = 0;
  std::uint32_t gpu = 0;
  std::uint32_t memory = 0;

  friend bool operator==(const Scores&, const Scores&) = default;
};

struct Report {
  std::uint32_t format = kReportFormat;
  std::uint32_t content = kContentVersion;
  Mode mode = Mode::Full;
  std::string version;
  std::uint64_t when = 0;  // seconds since the Unix epoch
  System system;
  Graphics graphics;
  std::optional<std::string> rendered_unit_skin;
  std::optional<std::string> rendered_enemy_unit_skin;
  bool reduced_motion = false;
  bool reduced_flashes = false;
  std::uint32_t width = 0;  // the window's drawing area in pixels
  std::uint32_t height = 0;
  float refresh_hz = 0;
  std::vector<Part> parts;
  std::vector<Sample> timeline;
  std::vector<LevelRun> levels;
  std::vector<EffectRun> effects;
  std::vector<std::uint32_t> histogram = std::vector<std::uint32_t>(7, 0);
  Stats all;
  Stats reference;  // the reference pass, the basis of the scores
  float reference_scale = 1;
  std::uint32_t tested_msaa = 0;
  Memory memory;
  bool gpu_timed = false;
  std::vector<std::string> left_out;

  // The compact JSON document: keys in the order above, absent texts as null, 32-bit floats in
  // their shortest form (0.1f as 0.1) and not-finite ones as null, `graphics` with the keys and
  // spellings of the settings file.
  std::string to_json() const;

  // The four scores, with the first cost model for `content` 0 and 1 and the current one after.
  Scores scores() const;
};

// The statistics of the frames.
Stats summarize(std::span<const FrameSample> frames);

// The frames grouped into windows of one part and at most a quarter second, on a quarter-second
// grid from each part's first frame.
std::vector<Sample> timeline(std::span<const TaggedFrame> frames);

// Frame counts by frame time: below 1000/120, 1000/90, 1000/60, 1000/40, 1000/30 and 1000/20 ms,
// and the rest. Frames of parts beyond `kept_out` or whose entry there is true are not counted.
std::array<std::uint32_t, 7> histogram(std::span<const TaggedFrame> frames, const std::vector<bool>& kept_out);

// The current cost model: the cost of a frame pass over a and b million pixels, and the factor of
// a multisample count.
double pass_cost(double a_mpixels, double b_mpixels);
double msaa_cost(std::uint32_t samples);

namespace first {
// The first cost model, for reports of content version 0 and 1.
double pass_cost(double a_mpixels, double b_mpixels);
double msaa_cost(std::uint32_t samples);
}  // namespace first

// The best of six parallel copies of 128 MiB (read and write counted) in GB/s, over up to 16
// threads; 0 when the buffers cannot be had. Blocks for a moment.
float memory_bandwidth();

// The time of one read at random through 256 MiB, in nanoseconds (the better of two walks of
// 2^21 dependent reads); 0 when the memory cannot be had. Blocks for a moment.
float memory_latency_ns();

}  // namespace zarn_config::benchmark

namespace zarn_config {
ZARN_CONFIG_CHOICE(benchmark::Effect, "high", "ray_tracing", "reflections", "shadows", "ambient_occlusion", "trees",
                   "hd_surfaces", "weather", "heat_haze", "render_scale");
ZARN_CONFIG_CHOICE(benchmark::Mode, "full", "quick");
}  // namespace zarn_config
