#include "zarn_render/gpu_particles.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "ground_gpu.hpp"
#include "zarn_base/log.hpp"
#include "zarn_render/frame_groups.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::gpu_particles {

namespace {

auto logger() { return zarn_base::log::logger("zarn_render::gpu_particles"); }

constexpr uint32_t kMinCapacity = 1024;
constexpr uint32_t kMaxCapacity = 1048576;
constexpr uint64_t kFirstBurstsBytes = 8192;
constexpr uint64_t kStatisticsBytes = 64;
constexpr float kNoLiquid = -1000000.0F;
constexpr float kClockWrap = 4096.0F;

bool finite(std::span<const float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

uint32_t unorm_byte(float c) { return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0F, 1.0F) * 255.0F)); }

// ---- Layout entries ----

WGPUBindGroupLayoutEntry buffer_entry(uint32_t binding, WGPUShaderStage visibility, WGPUBufferBindingType type) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  entry.buffer.type = type;
  return entry;
}

using frame::buffer_binding;
using frame::sampler_binding;
using frame::view_binding;

gpu::ComputePipeline compute_pipeline(const gpu::Device& device, std::string_view label,
                                      const gpu::BindGroupLayout& layout, const gpu::ShaderModule& module,
                                      std::string_view entry) {
  const auto pipeline_layout = ground_gpu::make_pipeline_layout(device, label, layout);
  WGPUComputePipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.layout = pipeline_layout.get();
  descriptor.compute.module = module.get();
  descriptor.compute.entryPoint = gpu::view_of(entry);
  return gpu::ComputePipeline::adopt(wgpuDeviceCreateComputePipeline(device.get(), &descriptor));
}

struct DrawKind {
  std::string_view label;
  std::string_view vertex;
  std::string_view fragment;
  bool additive;
  bool reflection;
};

constexpr std::array<DrawKind, 4> kDrawKinds = {{
    {"particles additive", "vs_particle_additive", "fs_particle_additive", true, false},
    {"particles alpha", "vs_particle_alpha", "fs_particle_alpha", false, false},
    {"particles additive reflection", "vs_particle_additive", "fs_particle_additive_reflection", true, true},
    {"particles alpha reflection", "vs_particle_alpha", "fs_particle_alpha_reflection", false, true},
}};

gpu::RenderPipeline draw_pipeline(const gpu::Device& device, const gpu::PipelineLayout& layout,
                                  const gpu::ShaderModule& module, const DrawKind& kind, WGPUTextureFormat format,
                                  uint32_t scene_samples) {
  const uint32_t samples = kind.reflection ? 1 : std::max(scene_samples, 1U);
  WGPUBlendState blend{};
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
  blend.alpha = kind.additive ? WGPUBlendComponent{WGPUBlendOperation_Add, WGPUBlendFactor_Zero, WGPUBlendFactor_One}
                              : blend.color;
  WGPUColorTargetState target{};
  target.format = format;
  target.blend = &blend;
  target.writeMask = WGPUColorWriteMask_All;
  const WGPUConstantEntry constant{nullptr, gpu::view_of("SCENE_SAMPLES"), static_cast<double>(samples)};
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = gpu::view_of(kind.fragment);
  fragment.constantCount = 1;
  fragment.constants = &constant;
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPUDepthStencilState depth{};
  depth.format = WGPUTextureFormat_Depth32Float;
  depth.depthWriteEnabled = WGPUOptionalBool_False;
  depth.depthCompare = WGPUCompareFunction_LessEqual;
  depth.stencilFront.compare = WGPUCompareFunction_Always;
  depth.stencilFront.failOp = depth.stencilFront.depthFailOp = depth.stencilFront.passOp = WGPUStencilOperation_Keep;
  depth.stencilBack = depth.stencilFront;
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of(kind.label);
  descriptor.layout = layout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = gpu::view_of(kind.vertex);
  descriptor.vertex.constantCount = 1;
  descriptor.vertex.constants = &constant;
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = kind.reflection ? WGPUFrontFace_CW : WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = samples;
  descriptor.multisample.mask = 0xFFFFFFFFU;
  descriptor.fragment = &fragment;
  return gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

gpu::Texture make_texture(const gpu::Device& device, std::string_view label, uint32_t side, uint32_t levels,
                          WGPUTextureFormat format) {
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {side, side, 1};
  descriptor.format = format;
  descriptor.mipLevelCount = levels;
  descriptor.sampleCount = 1;
  return gpu::Texture::adopt(wgpuDeviceCreateTexture(device.get(), &descriptor));
}

gpu::TextureView default_view(const gpu::Texture& texture) {
  return gpu::TextureView::adopt(wgpuTextureCreateView(texture.get(), nullptr));
}

// Value noise of one octave of the billow texture.
double lattice(int64_t i, int64_t j, uint32_t seed) {
  uint32_t t = (static_cast<uint32_t>(i) * 0x8DA6B343U ^ seed) ^ (static_cast<uint32_t>(j) * 0xD8163841U);
  t ^= t >> 13;
  t *= 0x5BD1E995U;
  t ^= t >> 15;
  return static_cast<double>(t & 0xFFFFU) / 65535.0;
}

double value_noise(double px, double py, uint32_t seed) {
  const double fx = std::floor(px);
  const double fy = std::floor(py);
  const auto i = static_cast<int64_t>(fx);
  const auto j = static_cast<int64_t>(fy);
  const double wx = px - fx;
  const double wy = py - fy;
  const double sx = (3.0 - 2.0 * wx) * wx * wx;
  const double sy = (3.0 - 2.0 * wy) * wy * wy;
  const double top = lattice(i, j, seed) + (lattice(i + 1, j, seed) - lattice(i, j, seed)) * sx;
  const double bottom = lattice(i, j + 1, seed) + (lattice(i + 1, j + 1, seed) - lattice(i, j + 1, seed)) * sx;
  return top + (bottom - top) * sy;
}

double smoothstep(double a, double b, double x) {
  const double w = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return w * w * (3.0 - 2.0 * w);
}

}  // namespace

// ---- The CPU side ----

bool kind_additive(uint32_t kind) { return kind <= 3 || kind == 8 || kind == 9; }

bool burst_valid(const ParticleBurst& b) {
  if (b.count == 0 || !(b.life[1] > 0.0F)) return false;
  const float numbers[] = {b.centre[0],   b.centre[1],   b.centre[2],   b.radius,      b.squash,      b.direction[0],
                           b.direction[1], b.direction[2], b.cone,       b.speed[0],    b.speed[1],    b.velocity[0],
                           b.velocity[1], b.velocity[2], b.life[0],     b.life[1],     b.size[0],     b.size[1],
                           b.color[0],    b.color[1],    b.color[2],    b.color[3],    b.gravity,     b.drag,
                           b.spread,      b.delay};
  if (!finite(numbers)) return false;
  return !b.end_color || finite(*b.end_color);
}

GpuBurst pack_burst(const ParticleBurst& b, uint32_t first, uint32_t count) {
  const auto pos0 = [](float v) { return std::max(v, 0.0F); };
  GpuBurst g;
  g.pos = {b.centre[0], b.centre[1], b.centre[2], pos0(b.radius)};
  g.dir = {b.direction[0], b.direction[1], b.direction[2],
           std::cos(std::clamp(b.cone, 0.0F, std::numbers::pi_v<float>))};
  g.vel = {b.velocity[0], b.velocity[1], b.velocity[2], pos0(b.squash)};
  g.speed_life = {std::min(pos0(b.speed[0]), pos0(b.speed[1])), pos0(b.speed[1]),
                  std::min(pos0(b.life[0]), pos0(b.life[1])), pos0(b.life[1])};
  g.size_phys = {pos0(b.size[0]), pos0(b.size[1]), b.gravity, pos0(b.drag)};
  g.color = {pos0(b.color[0]), pos0(b.color[1]), pos0(b.color[2]), pos0(b.color[3])};
  uint32_t flags = b.kind;
  if (b.collide) flags += kFlagCollide;
  if (b.ground_paint) flags += kFlagGroundPaint;
  if (b.cold) flags += kFlagCold;
  if (b.speck) flags += kFlagSpeck;
  uint32_t end = 0;
  if (b.end_color) {
    flags += kFlagEndColor;
    const auto& e = *b.end_color;
    end = unorm_byte(e[0]) | unorm_byte(e[1]) << 8 | unorm_byte(e[2]) << 16 | 255U << 24;
  }
  g.info = {first, count, flags, end};
  g.extra = {pos0(b.spread), pos0(b.delay), 0.0F, 0.0F};
  return g;
}

void queue_bursts(std::deque<ParticleBurst>& queue, std::span<const ParticleBurst> bursts) {
  for (const ParticleBurst& b : bursts) {
    if (burst_valid(b)) queue.push_back(b);
  }
  while (queue.size() > kMaxQueuedBursts) queue.pop_front();
}

uint32_t capacity_for(uint32_t budget) {
  const uint32_t c = std::clamp(budget, kMinCapacity, kMaxCapacity);
  return (c + 63U) / 64U * 64U;
}

uint32_t xorshift(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

uint32_t frame_seed(uint32_t frame) {
  uint32_t h = (frame * 0x9E3779B9U) ^ 0x85EBCA6BU;
  h ^= h >> 16;
  return h * 0x7FEB352DU;
}

Emission plan_emission(std::deque<ParticleBurst>& queue, float density, uint32_t capacity, uint32_t& rounding) {
  const size_t taken = std::min(queue.size(), kMaxBurstsPerFrame);
  const double d = std::isfinite(density) ? std::max(static_cast<double>(density), 0.0) : 1.0;
  const uint64_t half = std::max<uint64_t>(capacity / 2, 1);
  double wanted = 0.0;
  for (size_t i = 0; i < taken; ++i) wanted += d * queue[i].count;
  const double scale = wanted > static_cast<double>(half) ? static_cast<double>(half) / wanted : 1.0;
  Emission emission;
  uint64_t given = 0;
  for (size_t i = 0; i < taken; ++i) {
    const uint32_t s = xorshift(rounding);
    const double r = static_cast<double>(s >> 8) / 16777216.0;
    const double n = std::floor(d * scale * queue[i].count + r);
    const uint64_t count = std::min(static_cast<uint64_t>(std::max(n, 0.0)), half - given);
    if (count == 0) continue;
    emission.records.push_back(pack_burst(queue[i], static_cast<uint32_t>(given), static_cast<uint32_t>(count)));
    given += count;
  }
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(taken));
  emission.particles = static_cast<uint32_t>(given);
  return emission;
}

std::vector<terrain::ByteLevel> billow_texture() {
  constexpr uint32_t kShape = kBillowSide / 2;
  constexpr std::array<uint32_t, 4> kOctaveSeeds = {0U, 0xCB1AB31FU, 0x9635663EU, 0x6150195DU};
  std::vector<uint8_t> texels(std::size_t{kBillowSide} * kBillowSide);
  for (uint32_t s = 0; s < 4; ++s) {
    const uint32_t base = s * 0x2C6ACC7CU;
    for (uint32_t y = 0; y < kShape; ++y) {
      for (uint32_t x = 0; x < kShape; ++x) {
        const double u = ((x + 0.5) / kShape) * 2.0 - 1.0;
        const double v = ((y + 0.5) / kShape) * 2.0 - 1.0;
        const double r = std::sqrt(u * u + v * v);
        double n = 0.0;
        double amplitude = 0.5;
        double frequency = 2.6;
        for (uint32_t k = 0; k < 4; ++k) {
          n += amplitude * value_noise(u * frequency + 17.0, v * frequency + 31.0, base + kOctaveSeeds[k]);
          amplitude *= 0.5;
          frequency *= 2.0;
        }
        n /= 0.9375;
        const double e = smoothstep(0.3, 0.95, r + (n - 0.5) * 0.55);
        const double edge = smoothstep(0.85, 1.0, r);
        const double density = std::clamp((n * 0.95 + 0.35) * (1.0 - e) * (1.0 - edge), 0.0, 1.0);
        const uint32_t column = kShape * (s & 1U) + x;
        const uint32_t row = kShape * (s >> 1U) + y;
        texels[std::size_t{row} * kBillowSide + column] =
            static_cast<uint8_t>(std::min(255.0, std::floor(density * 255.0 + 0.5)));
      }
    }
  }
  auto levels = terrain::byte_mips(kBillowSide, kBillowSide, 1, texels);
  levels.resize(std::min<size_t>(levels.size(), kBillowLevels));
  return levels;
}

// ---- The pool ----

Pool::Pool(const gpu::Device& device, uint32_t capacity_) : capacity(capacity_) {
  const uint64_t n = capacity;
  for (auto& list : lists) {
    list = ground_gpu::make_buffer(device, "particles", n * sizeof(GpuParticle),
                                   WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst);
  }
  counters = ground_gpu::make_buffer(device, "particle counters", sizeof(GpuCounters),
                                     WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst);
  indirect = ground_gpu::make_buffer(
      device, "particle indirect", sizeof(Indirect),
      WGPUBufferUsage_Storage | WGPUBufferUsage_Indirect | WGPUBufferUsage_CopyDst | WGPUBufferUsage_CopySrc);
  WGPUBufferDescriptor descriptor{};
  descriptor.label = gpu::view_of("particle indices");
  descriptor.usage = WGPUBufferUsage_Index;
  descriptor.size = n * 6 * sizeof(uint32_t);
  descriptor.mappedAtCreation = 1U;
  indices = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(device.get(), &descriptor));
  if (void* range = wgpuBufferGetMappedRange(indices.get(), 0, descriptor.size); range != nullptr) {
    auto* out = static_cast<uint32_t*>(range);
    for (uint32_t i = 0; i < capacity; ++i) {
      const uint32_t v = 4 * i;
      const uint32_t quad[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
      std::memcpy(out + std::size_t{6} * i, quad, sizeof(quad));
    }
  }
  wgpuBufferUnmap(indices.get());
}

// ---- The system ----

GpuParticles::GpuParticles(const gpu::Instance& instance, const gpu::Device& device, const gpu::Queue& queue,
                           const gpu::BindGroupLayout& frame_layout, WGPUTextureFormat colour_format, uint32_t samples,
                           bool vertex_storage)
    : instance_(instance), device_(device), vertex_storage_(vertex_storage) {
  constexpr WGPUShaderStage kCompute = WGPUShaderStage_Compute;
  const std::array<WGPUBindGroupLayoutEntry, 8> simulation = {
      ground_gpu::uniform_entry(0, kCompute),
      buffer_entry(1, kCompute, WGPUBufferBindingType_Storage),
      buffer_entry(2, kCompute, WGPUBufferBindingType_Storage),
      buffer_entry(3, kCompute, WGPUBufferBindingType_Storage),
      buffer_entry(4, kCompute, WGPUBufferBindingType_ReadOnlyStorage),
      ground_gpu::texture_entry(5, kCompute),
      ground_gpu::texture_entry(6, kCompute),
      ground_gpu::sampler_entry(7, kCompute)};
  simulation_layout_ = ground_gpu::make_layout(device, "particle simulation", simulation);
  const std::array<WGPUBindGroupLayoutEntry, 3> control = {ground_gpu::uniform_entry(0, kCompute),
                                                           buffer_entry(3, kCompute, WGPUBufferBindingType_Storage),
                                                           buffer_entry(8, kCompute, WGPUBufferBindingType_Storage)};
  control_layout_ = ground_gpu::make_layout(device, "particle control", control);
  const std::array<WGPUBindGroupLayoutEntry, 6> draw = {
      ground_gpu::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment),
      buffer_entry(1, WGPUShaderStage_Vertex, WGPUBufferBindingType_ReadOnlyStorage),
      ground_gpu::texture_entry(2, WGPUShaderStage_Fragment),
      ground_gpu::sampler_entry(3, WGPUShaderStage_Fragment),
      buffer_entry(4, WGPUShaderStage_Vertex, WGPUBufferBindingType_ReadOnlyStorage),
      buffer_entry(5, WGPUShaderStage_Vertex, WGPUBufferBindingType_ReadOnlyStorage)};
  draw_layout_ = ground_gpu::make_layout(device, "particle draw", draw);

  params_ = ground_gpu::make_buffer(device, "particle params", sizeof(GpuParams),
                                    WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
  bursts_bytes_ = kFirstBurstsBytes;
  bursts_buffer_ = ground_gpu::make_buffer(device, "particle bursts", bursts_bytes_,
                                           WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst);

  const auto levels = gpu_particles::billow_texture();
  billows_ = make_texture(device, "particle billows", kBillowSide, static_cast<uint32_t>(levels.size()),
                          WGPUTextureFormat_R8Unorm);
  for (uint32_t level = 0; level < levels.size(); ++level) {
    ground_gpu::write_texture(queue, billows_, level, 0, 0, 0, levels[level].width, levels[level].height,
                              levels[level].width, levels[level].bytes);
  }
  billows_view_ = default_view(billows_);
  billow_sampler_ = ground_gpu::make_sampler(device, "particle billows", WGPUAddressMode_ClampToEdge,
                                             WGPUMipmapFilterMode_Linear, 1);
  ground_sampler_ = ground_gpu::make_sampler(device, "particle ground", WGPUAddressMode_ClampToEdge,
                                             WGPUMipmapFilterMode_Nearest, 1);
  placeholder_ = make_texture(device, "particle ground colour stand-in", 1, 1, WGPUTextureFormat_RGBA8UnormSrgb);
  const std::array<uint8_t, 4> stand_in = {196, 178, 146, 255};
  ground_gpu::write_texture(queue, placeholder_, 0, 0, 0, 0, 1, 1, 4, stand_in);
  heights_ = default_view(placeholder_);
  colours_ = heights_;

  for (Readback& slot : readbacks_) {
    slot.buffer = ground_gpu::make_buffer(device, "particle statistics", kStatisticsBytes,
                                          WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst);
    slot.state = std::make_shared<std::atomic<uint8_t>>(kIdle);
  }

  const auto simulation_module =
      ground_gpu::make_module(device, "particle simulation", simulation_module_source());
  compute_[0] = compute_pipeline(device, "particle emit", simulation_layout_, simulation_module, "cs_emit");
  compute_[1] = compute_pipeline(device, "particle plan", control_layout_, simulation_module, "cs_plan");
  compute_[2] = compute_pipeline(device, "particle simulate", simulation_layout_, simulation_module, "cs_simulate");
  compute_[3] = compute_pipeline(device, "particle finalize", control_layout_, simulation_module, "cs_finalize");

  if (!vertex_storage_) {
    logger()->error(
        "particles: this graphics adapter cannot read storage buffers in vertex shaders; no particles are drawn");
  } else {
    const auto module = ground_gpu::make_module(device, "particle draw", draw_module_source());
    const std::array<WGPUBindGroupLayout, 2> layouts = {frame_layout.get(), draw_layout_.get()};
    WGPUPipelineLayoutDescriptor descriptor{};
    descriptor.label = gpu::view_of("particle draw");
    descriptor.bindGroupLayoutCount = layouts.size();
    descriptor.bindGroupLayouts = layouts.data();
    const auto layout = gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(device.get(), &descriptor));
    for (size_t i = 0; i < kDrawKinds.size(); ++i) {
      draw_pipelines_[i] = draw_pipeline(device, layout, module, kDrawKinds[i], colour_format, samples);
    }
  }

  pool_ = std::make_unique<Pool>(device, kMinCapacity);
  sorter_ = std::make_unique<Sorter>(device, *pool_);
  make_groups(device);
}

std::string simulation_module_source() {
  return shaders::assemble({.pieces = {shaders::wgsl::noise, shaders::builtin("particle_common.wgsl").value_or(""),
                                       shaders::builtin("particle_sim.wgsl").value_or("")}});
}

std::string draw_module_source() {
  return shaders::assemble({.common = true,
                            .pieces = {shaders::wgsl::noise, shaders::builtin("particle_common.wgsl").value_or(""),
                                       shaders::builtin("particle_draw.wgsl").value_or("")}});
}

void GpuParticles::make_groups(const gpu::Device& device) {
  const Pool& pool = *pool_;
  for (uint32_t list = 0; list < 2; ++list) {
    const std::array<WGPUBindGroupEntry, 8> entries = {
        buffer_binding(0, params_, sizeof(GpuParams)), buffer_binding(1, pool.lists[list]),
        buffer_binding(2, pool.lists[1 - list]),      buffer_binding(3, pool.counters, sizeof(GpuCounters)),
        buffer_binding(4, bursts_buffer_),             view_binding(5, heights_),
        view_binding(6, colours_),                     sampler_binding(7, ground_sampler_)};
    simulation_groups_[list] = ground_gpu::make_group(device, "particle simulation", simulation_layout_, entries);
  }
  const std::array<WGPUBindGroupEntry, 3> control = {buffer_binding(0, params_, sizeof(GpuParams)),
                                                     buffer_binding(3, pool.counters, sizeof(GpuCounters)),
                                                     buffer_binding(8, pool.indirect, sizeof(Indirect))};
  control_group_ = ground_gpu::make_group(device, "particle control", control_layout_, control);
  for (uint32_t list = 0; list < 2; ++list) {
    for (uint32_t view = 0; view < 2; ++view) {
      const std::array<WGPUBindGroupEntry, 6> entries = {
          buffer_binding(0, params_, sizeof(GpuParams)), buffer_binding(1, pool.lists[list]),
          view_binding(2, billows_view_),                sampler_binding(3, billow_sampler_),
          buffer_binding(4, sorter_->draw_order(view)),  buffer_binding(5, pool.counters, sizeof(GpuCounters))};
      draw_groups_[list * 2 + view] = ground_gpu::make_group(device, "particle draw", draw_layout_, entries);
    }
  }
}

void GpuParticles::set_ground(const gpu::Device& device, const gpu::TextureView& heights,
                              const std::optional<gpu::TextureView>& colours) {
  heights_ = heights;
  colours_ = colours ? *colours : default_view(placeholder_);
  make_groups(device);
  queued_.clear();
  active_ = false;
  statistics_ = {};
  reset_pending_ = true;
  last_read_ = frame_ + 1;
}

void GpuParticles::read_statistics() {
  const bool mapping = std::any_of(readbacks_.begin(), readbacks_.end(),
                                   [](const Readback& slot) { return slot.state->load(std::memory_order_acquire) == kMapping; });
  if (mapping) wgpuInstanceProcessEvents(instance_.get());
  for (Readback& slot : readbacks_) {
    const uint8_t state = slot.state->load(std::memory_order_acquire);
    if (state == kMapped) {
      if (slot.frame >= last_read_) {
        const void* range = wgpuBufferGetConstMappedRange(slot.buffer.get(), 0, kStatisticsBytes);
        if (range != nullptr) {
          GpuCounters counters;
          std::memcpy(&counters, range, sizeof(counters));
          statistics_ = {counters.live, counters.last_emitted, capacity()};
          last_read_ = slot.frame;
        }
      }
      wgpuBufferUnmap(slot.buffer.get());
      slot.state->store(kIdle, std::memory_order_release);
    } else if (state == kFailed) {
      slot.state->store(kIdle, std::memory_order_release);
    }
  }
}

bool GpuParticles::prepare(const gpu::Device& device, const gpu::Queue& queue, const PrepareInput& input) {
  ++frame_;
  read_statistics();
  if (active_ && last_read_ >= last_emission_ && statistics_.live == 0) active_ = false;
  if (queued_.empty() && !active_) {
    running_ = false;
    emitting_ = 0;
    return false;
  }

  const uint32_t wanted = capacity_for(budget);
  if (wanted != capacity()) {
    pool_ = std::make_unique<Pool>(device, wanted);
    sorter_ = std::make_unique<Sorter>(device, *pool_);
    make_groups(device);
    reset_pending_ = true;
  }
  if (reset_pending_) {
    reset_pending_ = false;
    GpuCounters counters;
    counters.free = capacity();
    wgpuQueueWriteBuffer(queue.get(), pool_->counters.get(), 0, &counters, sizeof(counters));
    const Indirect zero{};
    wgpuQueueWriteBuffer(queue.get(), pool_->indirect.get(), 0, &zero, sizeof(zero));
    list_ = 0;
    // Particles the reset dropped are gone: only a later read counts.
    active_ = false;
  }

  Emission emission = plan_emission(queued_, density, capacity(), rounding_);
  emitting_ = emission.particles;
  bursts_this_frame_ = static_cast<uint32_t>(emission.records.size());
  if (emission.particles > 0) {
    const uint64_t needed = emission.records.size() * sizeof(GpuBurst);
    if (needed > bursts_bytes_) {
      bursts_bytes_ = std::bit_ceil(static_cast<uint64_t>(emission.records.size())) * sizeof(GpuBurst);
      bursts_buffer_ = ground_gpu::make_buffer(device, "particle bursts", bursts_bytes_,
                                               WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst);
      make_groups(device);
    }
    wgpuQueueWriteBuffer(queue.get(), bursts_buffer_.get(), 0, emission.records.data(), needed);
    last_emission_ = frame_;
    running_ = true;
    active_ = true;
  } else {
    running_ = active_;
    if (!running_) return false;
  }

  const float dt = std::isfinite(input.dt) ? std::max(input.dt, 0.0F) : 0.0F;
  clock_ = std::fmod(clock_ + dt, kClockWrap);
  GpuParams params;
  params.step = {dt, clock_, input.liquid.value_or(kNoLiquid), std::max(soft_fade, 0.0F)};
  params.counts = {capacity(), emitting_, bursts_this_frame_, frame_seed(static_cast<uint32_t>(frame_))};
  params.state = {list_, 0, 0, 0};
  params.wind = {wind[0], wind[1], reduce_flashes ? 1.0F : 0.0F, 0.0F};
  wgpuQueueWriteBuffer(queue.get(), params_.get(), 0, &params, sizeof(params));
  sorter_->prepare(queue, capacity(), list_, input.plane, input.mirrored);
  return true;
}

void GpuParticles::encode(const gpu::CommandEncoder& encoder, const WGPUPassTimestampWrites* timestamps) {
  if (!running_ || !control_group_) return;
  WGPUComputePassDescriptor descriptor{};
  descriptor.label = gpu::view_of("particles");
  descriptor.timestampWrites = timestamps;
  {
    const auto pass = gpu::ComputePass::adopt(wgpuCommandEncoderBeginComputePass(encoder.get(), &descriptor));
    if (emitting_ > 0) {
      wgpuComputePassEncoderSetPipeline(pass.get(), compute_[0].get());
      wgpuComputePassEncoderSetBindGroup(pass.get(), 0, simulation_groups_[list_].get(), 0, nullptr);
      wgpuComputePassEncoderDispatchWorkgroups(pass.get(), (emitting_ + 63) / 64, 1, 1);
    }
    wgpuComputePassEncoderSetPipeline(pass.get(), compute_[1].get());
    wgpuComputePassEncoderSetBindGroup(pass.get(), 0, control_group_.get(), 0, nullptr);
    wgpuComputePassEncoderDispatchWorkgroups(pass.get(), 1, 1, 1);
    wgpuComputePassEncoderSetPipeline(pass.get(), compute_[2].get());
    wgpuComputePassEncoderSetBindGroup(pass.get(), 0, simulation_groups_[list_].get(), 0, nullptr);
    wgpuComputePassEncoderDispatchWorkgroupsIndirect(pass.get(), pool_->indirect.get(), 0);
    wgpuComputePassEncoderSetPipeline(pass.get(), compute_[3].get());
    wgpuComputePassEncoderSetBindGroup(pass.get(), 0, control_group_.get(), 0, nullptr);
    wgpuComputePassEncoderDispatchWorkgroups(pass.get(), 1, 1, 1);
    sorter_->encode(pass, *pool_, list_);
    wgpuComputePassEncoderEnd(pass.get());
  }
  Readback& slot = readbacks_[cursor_];
  if (slot.state->load(std::memory_order_acquire) == kIdle) {
    wgpuCommandEncoderCopyBufferToBuffer(encoder.get(), pool_->counters.get(), 0, slot.buffer.get(), 0,
                                         kStatisticsBytes);
    slot.frame = frame_;
    pending_ = cursor_;
  }
}

void GpuParticles::draw_with(const gpu::RenderPass& pass, bool additive, const gpu::RenderPipeline& pipeline,
                             uint32_t view) const {
  if (!running_ || !pipeline || !draw_groups_[0]) return;
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, draw_groups_[(1 - list_) * 2 + (view & 1U)].get(), 0, nullptr);
  wgpuRenderPassEncoderSetIndexBuffer(pass.get(), pool_->indices.get(), WGPUIndexFormat_Uint32, 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderDrawIndexedIndirect(pass.get(), pool_->indirect.get(),
                                           additive ? kAdditiveDrawOffset : kAlphaDrawOffset);
}

void GpuParticles::after_submit() {
  if (pending_) {
    Readback& slot = readbacks_[*pending_];
    slot.state->store(kMapping, std::memory_order_release);
    WGPUBufferMapCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    // The GPU layer calls back exactly once (also when the buffer goes first), so the reference
    // handed over here is always taken back.
    info.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* userdata, void*) {
      std::unique_ptr<std::shared_ptr<std::atomic<uint8_t>>> held(
          static_cast<std::shared_ptr<std::atomic<uint8_t>>*>(userdata));
      (*held)->store(status == WGPUMapAsyncStatus_Success ? kMapped : kFailed, std::memory_order_release);
    };
    info.userdata1 = new std::shared_ptr<std::atomic<uint8_t>>(slot.state);
    wgpuBufferMapAsync(slot.buffer.get(), WGPUMapMode_Read, 0, kStatisticsBytes, info);
    cursor_ = (*pending_ + 1) % 3;
    pending_.reset();
  }
  if (running_) list_ = 1 - list_;
}

}  // namespace zarn_render::gpu_particles
