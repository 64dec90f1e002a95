#include "zarn_config/benchmark.hpp"

#include <sys/resource.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "process.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_config/config.hpp"
#include "zarn_config/testing/child.hpp"

namespace zarn_config::benchmark {
namespace {

using zarn_base::testing::TempDir;
using zarn_config::testing::in_child_process;

FrameSample frame(float frame_ms, float t = 0) { return FrameSample{.t = t, .frame_ms = frame_ms}; }

std::vector<FrameSample> frames_of(std::initializer_list<float> times) {
  std::vector<FrameSample> out;
  for (const float ms : times) {
    out.push_back(frame(ms));
  }
  return out;
}

TEST(BenchmarkSummarize, NoFramesAndOneFrame) {
  EXPECT_EQ(summarize({}), Stats{});
  const Stats one = summarize(frames_of({20}));
  EXPECT_EQ(one.frames, 1U);
  EXPECT_FLOAT_EQ(one.fps, 50);
  EXPECT_FLOAT_EQ(one.frame_ms, 20);
  for (const float percentile : {one.frame_p99, one.frame_p90, one.frame_p50}) {
    EXPECT_FLOAT_EQ(percentile, 20);
  }
  EXPECT_FLOAT_EQ(one.low1, 50);
  EXPECT_FLOAT_EQ(one.low01, 50);
  EXPECT_EQ(one.hitches, 0U);
}

TEST(BenchmarkSummarize, PercentilesLowsAndMeans) {
  // 1 to 100 ms, with GPU times on every other frame, two ticks of 1.5 ms each per frame.
  std::vector<FrameSample> frames;
  for (int ms = 1; ms <= 100; ++ms) {
    FrameSample f = frame(static_cast<float>(ms));
    f.cpu_ms = static_cast<float>(ms) / 2;
    if (ms % 2 == 0) {
      f.gpu_ms = 4.0f;
    }
    f.ticks = 2;
    f.tick_ms = 3;
    f.units = static_cast<std::uint32_t>(ms * 7 % 101);
    frames.push_back(f);
  }
  const Stats s = summarize(frames);
  EXPECT_EQ(s.frames, 100U);
  EXPECT_FLOAT_EQ(s.frame_p99, 99);  // index floor(100 x 0.01) = 1 of the times largest first
  EXPECT_FLOAT_EQ(s.frame_p90, 90);
  EXPECT_FLOAT_EQ(s.frame_p50, 50);
  EXPECT_FLOAT_EQ(s.low1, 10);  // the slowest frame alone
  EXPECT_FLOAT_EQ(s.low01, 10);
  EXPECT_FLOAT_EQ(s.fps, 100 * 1000.0f / 5050);
  EXPECT_FLOAT_EQ(s.frame_ms, 50.5f);
  EXPECT_EQ(s.hitches, 0U);  // nothing reaches 3 x 50 ms
  EXPECT_FLOAT_EQ(s.cpu_ms, 25.25f);
  EXPECT_FLOAT_EQ(s.gpu_ms, 4);
  EXPECT_FLOAT_EQ(s.tick_ms, 1.5f);
  EXPECT_FLOAT_EQ(s.ticks_per_second, 200 / 5.05f);
  EXPECT_EQ(s.units, 100U);

  // 1000 frames: the slowest 1 % are 10 frames.
  std::vector<FrameSample> many(990, frame(10));
  many.insert(many.end(), 10, frame(40));
  EXPECT_FLOAT_EQ(summarize(many).low1, 25);
  EXPECT_FLOAT_EQ(summarize(many).low01, 25);
}

TEST(BenchmarkSummarize, HitchesAreThreeTimesTheMedianAndAtLeastFiftyMs) {
  struct Case {
    float slow_ms;
    std::uint32_t hitches;
  };
  for (const auto& c : {Case{49, 0}, Case{50, 1}, Case{60, 1}, Case{29, 0}}) {
    SCOPED_TRACE(c.slow_ms);
    auto frames = frames_of({10, 10, 10, 10, 10, 10, 10, 10, 10});
    frames.push_back(frame(c.slow_ms));
    EXPECT_EQ(summarize(frames).hitches, c.hitches);
  }
  // With a median of 20 ms, 55 ms is below three times the median.
  EXPECT_EQ(summarize(frames_of({20, 20, 20, 55})).hitches, 0U);
}

std::vector<float> window_starts(const std::vector<Sample>& samples) {
  std::vector<float> starts;
  for (const auto& s : samples) {
    starts.push_back(s.t);
  }
  return starts;
}

TEST(BenchmarkTimeline, QuarterSecondWindowsOnEachPartsGrid) {
  std::vector<TaggedFrame> frames;
  for (int i = 0; i <= 11; ++i) {
    frames.emplace_back(0, frame(100, static_cast<float>(i) * 0.1f));
  }
  const auto samples = timeline(frames);
  EXPECT_EQ(window_starts(samples), (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_FLOAT_EQ(samples[0].fps, 10);
  EXPECT_FLOAT_EQ(samples[0].low, 10);

  // A part change starts a window at its frame's time, which becomes that part's grid.
  frames.clear();
  for (int i = 0; i <= 9; ++i) {
    frames.emplace_back(i < 6 ? 0 : 1, frame(i == 7 ? 50.0f : 10.0f, static_cast<float>(i) * 0.1f));
  }
  const auto changed = timeline(frames);
  ASSERT_EQ(changed.size(), 5U);
  const float expected[] = {0, 0.25f, 0.5f, 0.6f, 0.85f};
  const std::uint8_t parts[] = {0, 0, 0, 1, 1};
  for (std::size_t i = 0; i < changed.size(); ++i) {
    EXPECT_FLOAT_EQ(changed[i].t, expected[i]) << i;
    EXPECT_EQ(changed[i].part, parts[i]) << i;
  }
  EXPECT_FLOAT_EQ(changed[3].low, 20);  // 1000 / the 50 ms frame

  // A gap skips whole windows but stays on the grid.
  const std::vector<TaggedFrame> gap = {{0, frame(10, 0)}, {0, frame(10, 0.9f)}};
  EXPECT_EQ(window_starts(timeline(gap)), (std::vector<float>{0, 0.75f}));
  EXPECT_TRUE(timeline({}).empty());
}

TEST(BenchmarkHistogram, BucketsByFrameTimeOfCountedParts) {
  struct Case {
    float ms;
    std::size_t bucket;
  };
  const Case cases[] = {
      {1, 0},           {8.3f, 0},      {8.333333f, 1}, {11.1f, 1},  {11.111111f, 2}, {16.6f, 2},
      {16.666666f, 3},  {24.9f, 3},     {25, 4},        {33.3f, 4},  {33.333332f, 5}, {49.9f, 5},
      {50, 6},          {1000, 6},      {std::numeric_limits<float>::quiet_NaN(), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    const std::vector<TaggedFrame> frames = {{0, frame(c.ms)}};
    std::array<std::uint32_t, 7> expected{};
    expected[c.bucket] = 1;
    EXPECT_EQ(histogram(frames, {false}), expected);
  }
  // Frames of the second run entry are kept out; entry index 5 is beyond the run's entries.
  const std::vector<TaggedFrame> frames = {{0, frame(10)}, {1, frame(10)}, {2, frame(10)}, {5, frame(10)}};
  EXPECT_EQ(histogram(frames, {false, true, false}), (std::array<std::uint32_t, 7>{0, 2, 0, 0, 0, 0, 0}));
}

Report scored_report() {
  Report report;
  report.width = 1920;
  report.height = 1080;
  report.reference_scale = 1;
  report.tested_msaa = 4;
  report.gpu_timed = true;
  report.reference.gpu_ms = 10;
  report.reference.frame_ms = 20;
  report.reference.cpu_ms = 8;
  report.reference.tick_ms = 1;
  report.reference.ticks_per_second = 30;
  report.reference.fps = 60;
  report.parts.push_back(Part{.id = "swarm", .stats = Stats{.tick_ms = 2}});
  report.system.ram_mb = 32768;
  report.memory.bandwidth_gbs = 39.6f;
  report.memory.latency_ns = 96;
  return report;
}

TEST(BenchmarkScores, CurrentAndFirstCostModels) {
  // Expected values computed independently from the published formulas.
  EXPECT_EQ(scored_report().scores(), (Scores{.overall = 10151, .cpu = 25711, .gpu = 5320, .memory = 10000}));

  Report first = scored_report();
  first.content = 1;  // looks for "cinder", not "swarm": the tick time falls back to 0.01 ms
  first.gpu_timed = false;  // the reference's frame time stands in for the GPU time
  first.width = 2560;
  first.height = 1440;
  first.reference_scale = 0.75f;
  first.tested_msaa = 2;
  first.system.ram_mb = 8192;
  first.memory.bandwidth_gbs = 20;
  first.memory.latency_ns = 120;
  EXPECT_EQ(first.scores(), (Scores{.overall = 10205, .cpu = 99999, .gpu = 2641, .memory = 4495}));
  first.parts.push_back(Part{.id = "cinder", .stats = Stats{.tick_ms = 2}});
  EXPECT_EQ(first.scores().cpu, 13202U);
}

TEST(BenchmarkScores, UnmeasurableValuesScoreZero) {
  Report no_memory = scored_report();
  no_memory.memory.bandwidth_gbs = 0;
  EXPECT_EQ(no_memory.scores(), (Scores{.overall = 0, .cpu = 25711, .gpu = 5320, .memory = 0}));

  Report no_frames = scored_report();
  no_frames.reference = Stats{};
  no_frames.gpu_timed = false;
  const Scores scores = no_frames.scores();
  EXPECT_EQ(scores.gpu, 0U);
  EXPECT_EQ(scores.overall, 0U);
  EXPECT_EQ(scores.memory, 10000U);

  Report nan_bandwidth = scored_report();
  nan_bandwidth.memory.bandwidth_gbs = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(nan_bandwidth.scores().memory, 0U);
}

TEST(BenchmarkCosts, MultisampleSteps) {
  const std::uint32_t samples[] = {0, 1, 2, 3, 4, 5, 8};
  const double current[] = {0.795, 0.795, 0.903, 1.0, 1.0, 1.128, 1.128};
  const double earlier[] = {0.78, 0.78, 0.91, 1.0, 1.0, 1.11, 1.11};
  for (std::size_t i = 0; i < std::size(samples); ++i) {
    EXPECT_DOUBLE_EQ(msaa_cost(samples[i]), current[i]) << samples[i];
    EXPECT_DOUBLE_EQ(first::msaa_cost(samples[i]), earlier[i]) << samples[i];
  }
  EXPECT_DOUBLE_EQ(pass_cost(1, 2), 2.45 + 1.09 + 0.652);
  EXPECT_DOUBLE_EQ(first::pass_cost(1, 2), 1.97 + 1.09 + 0.36);
}

Report full_report() {
  Report report;
  report.mode = Mode::Quick;
  report.version = "1.1.1";
  report.when = 1700000000;
  report.system = System{.gpu = "GPU", .backend = "Vulkan", .driver = "mesa", .cpu = "CPU", .threads = 8,
                         .ram_mb = 16384, .vram_mb = 0};
  report.rendered_enemy_unit_skin = "solvane";
  report.width = 1280;
  report.height = 720;
  report.refresh_hz = 0.1f;
  report.parts.push_back(Part{.id = "swarm", .start = 1.5f, .seconds = 12, .stats = summarize(frames_of({16, 17})),
                              .passes = {PassTime{.pass = "shadows", .ms = 0.25f}}});
  report.timeline.push_back(Sample{.t = 0.25f, .part = 3, .fps = 60, .low = 50, .units = 9});
  report.levels.push_back(LevelRun{.level = Preset::High, .stats = {}});
  report.effects.push_back(EffectRun{.effect = Effect::AmbientOcclusion, .stats = {}});
  report.histogram = {1, 2, 3, 4, 5, 6, 7};
  report.reference_scale = std::numeric_limits<float>::quiet_NaN();
  report.tested_msaa = 4;
  report.memory = Memory{.peak_mb = 0, .bandwidth_gbs = 12.5f, .latency_ns = std::numeric_limits<float>::infinity()};
  report.gpu_timed = true;
  report.left_out = {"ARMCOM"};
  return report;
}

std::string written(const TempDir& dir, const std::string& json) { return dir.write("report.json", json).string(); }

TEST(BenchmarkReport, CompactJsonWithShortestFloatsAndNulls) {
  const std::string json = full_report().to_json();
  EXPECT_TRUE(json.starts_with(R"({"format":2,"content":2,"mode":"quick","version":"1.1.1","when":1700000000,)"
                               R"("system":{"gpu":"GPU","backend":"Vulkan","driver":"mesa","cpu":"CPU","threads":8,)"
                               R"("ram_mb":16384,"vram_mb":0},"graphics":{"preset":"Auto",)"))
      << json;
  EXPECT_EQ(json.find_first_of(" \n\t"), std::string::npos) << json;
  for (const std::string_view piece :
       {R"("rendered_unit_skin":null,"rendered_enemy_unit_skin":"solvane","reduced_motion":false,)",
        R"("refresh_hz":0.1,)", R"("terrain_relight":0.35,)", R"("passes":[{"pass":"shadows","ms":0.25}],"picture":null})",
        R"("timeline":[{"t":0.25,"part":3,"fps":60.0,"low":50.0,"cpu_ms":0.0,"gpu_ms":0.0,"tick_ms":0.0,"units":9}],)",
        R"("levels":[{"level":"High","stats":{"frames":0,)", R"("effects":[{"effect":"ambient_occlusion",)",
        R"("histogram":[1,2,3,4,5,6,7],)", R"("reference_scale":null,"tested_msaa":4,)",
        R"("memory":{"peak_mb":0,"bandwidth_gbs":12.5,"latency_ns":null},"gpu_timed":true,"left_out":["ARMCOM"]})"}) {
    EXPECT_NE(json.find(piece), std::string::npos) << piece << "\n" << json;
  }
}

TEST(BenchmarkReport, IndependentReadersSeeEveryObjectInItsKeyOrder) {
  TempDir dir;
  const auto path = written(dir, full_report().to_json());
  constexpr const char* kScript = R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
part = d["parts"][0]
for o in (d, d["system"], part, part["passes"][0], part["stats"], d["timeline"][0], d["levels"][0],
          d["effects"][0], d["memory"], d["graphics"]):
    print(",".join(o.keys()))
)PY";
  const auto keys = detail::program_answer("/usr/bin/python3", {"-c", kScript, path});
  ASSERT_TRUE(keys.has_value());

  std::string graphics_keys;
  for (const auto& [key, value] : Config{}.to_ordered()) {
    if (key != "graphics") {
      continue;
    }
    for (const auto& entry : std::get<zarn_toml::Table>(value.data)) {
      graphics_keys += (graphics_keys.empty() ? "" : ",") + entry.first;
    }
  }
  const std::string expected =
      "format,content,mode,version,when,system,graphics,rendered_unit_skin,rendered_enemy_unit_skin,reduced_motion,"
      "reduced_flashes,width,height,refresh_hz,parts,timeline,levels,effects,histogram,all,reference,"
      "reference_scale,tested_msaa,memory,gpu_timed,left_out\n"
      "gpu,backend,driver,cpu,threads,ram_mb,vram_mb\n"
      "id,start,seconds,stats,passes,picture\n"
      "pass,ms\n"
      "frames,fps,low1,low01,frame_ms,frame_p99,frame_p50,frame_p90,hitches,cpu_ms,gpu_ms,tick_ms,"
      "ticks_per_second,units\n"
      "t,part,fps,low,cpu_ms,gpu_ms,tick_ms,units\n"
      "level,stats\n"
      "effect,stats\n"
      "peak_mb,bandwidth_gbs,latency_ns\n" +
      graphics_keys;
  EXPECT_EQ(*keys, expected);

  constexpr const char* kValues = R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
print(repr(d["refresh_hz"]), d["parts"][0]["picture"], d["graphics"]["msaa"], d["memory"]["latency_ns"])
)PY";
  EXPECT_EQ(detail::program_answer("/usr/bin/python3", {"-c", kValues, path}), "0.1 None 4 None");
  EXPECT_TRUE(detail::program_answer("/usr/bin/python3", {"-m", "json.tool", path}).has_value());
}

TEST(BenchmarkReport, TextsThatAreNotUtf8AreWrittenReplaced) {
  Report report;
  report.system.driver = "bad\xFF";
  const std::string json = report.to_json();
  EXPECT_NE(json.find("\"driver\":\"bad\xEF\xBF\xBD\""), std::string::npos) << json;
}

TEST(BenchmarkMemory, MeasurementsArePositive) {
  const float bandwidth = memory_bandwidth();
  EXPECT_GT(bandwidth, 0);
  EXPECT_TRUE(std::isfinite(bandwidth));
  const float latency = memory_latency_ns();
  EXPECT_GT(latency, 0);
  EXPECT_TRUE(std::isfinite(latency));
}

// The process's address space as the system counts it, in bytes.
std::uint64_t address_space_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmSize:")) {
      return std::stoull(line.substr(7)) * 1024;
    }
  }
  return 0;
}

TEST(BenchmarkMemory, WithoutTheMemoryTheMeasurementsAreZero) {
  in_child_process([] {
    const std::uint64_t used = address_space_bytes();
    ASSERT_GT(used, 0U);
    // Room for small allocations, not for the probes' buffers.
    const rlimit limit{.rlim_cur = used + 64 * 1024 * 1024, .rlim_max = RLIM_INFINITY};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
    EXPECT_EQ(memory_bandwidth(), 0);
    EXPECT_EQ(memory_latency_ns(), 0);
  });
}

}  // namespace
}  // namespace zarn_config::benchmark
