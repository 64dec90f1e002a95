#include "zarn_render/wakes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "ground_gpu.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::wakes {
namespace {

struct Vec2 {
  float x = 0;
  float z = 0;
};

Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.z - b.z}; }
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.z + b.z}; }
Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.z * k}; }
float length(Vec2 a) { return std::hypot(a.x, a.z); }
float cross(Vec2 a, Vec2 b) { return a.x * b.z - a.z * b.x; }
float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.z * b.z; }

constexpr float kUsableLength = 1e-6F;
constexpr uint64_t kFirstVertexBytes = 49152;
constexpr uint64_t kFirstIndexBytes = 12288;

void ribbon(std::span<const WakePoint> p, const WakeTrack& track, std::vector<WakeVertex>& out,
            std::vector<uint32_t>& indices) {
  const size_t n = p.size();
  const auto v0 = uint32_t(out.size());
  const float e_ahead = track.bow_ahead;
  const float length_l = track.bow_ahead + track.stern_behind;
  const float beam = track.beam;
  const float hover = track.hovercraft != 0 ? 1.0F : 0.0F;
  const auto at = [&](size_t e) { return Vec2{p[e].x, p[e].z}; };
  const Vec2 d{std::sin(p[0].heading), std::cos(p[0].heading)};
  const Vec2 side{d.z, -d.x};
  const auto vertex = [&](Vec2 where, Vec2 across, float l, float s, float age, float speed, float travelled) {
    out.push_back({.x = where.x, .z = where.z, .side_x = across.x, .side_z = across.z, .l = l, .s = s, .age = age,
                   .speed = speed, .travelled = travelled, .length = length_l, .beam = beam, .hovercraft = hover});
  };

  // The head and the bow.
  const float g = 1.5F * beam + 4.0F;
  const float lead = std::max(0.8F * beam, 4.0F);
  const Vec2 head = at(0) + d * (e_ahead + lead);
  const Vec2 bow = at(0) + d * e_ahead;
  struct Pair {
    Vec2 centre;
    float s;
    float travelled;
  };
  for (const Pair& pair : {Pair{head, -lead, e_ahead + p[0].travelled + lead}, Pair{bow, 0.0F, e_ahead + p[0].travelled}}) {
    vertex(pair.centre - side * g, side, -g, pair.s, 0.0F, p[0].speed, pair.travelled);
    vertex(pair.centre + side * g, side, g, pair.s, 0.0F, p[0].speed, pair.travelled);
  }

  // The points.
  float behind = e_ahead;
  const float size = std::clamp(beam / 10.0F, 0.6F, 2.5F);
  for (size_t e = 0; e < n; ++e) {
    if (e > 0) behind += length(at(e) - at(e - 1));
    Vec2 dir = at(e == 0 ? 0 : e - 1) - at(std::min(e + 1, n - 1));
    const float dl = length(dir);
    dir = dl > kUsableLength ? dir * (1.0F / dl) : Vec2{std::sin(p[e].heading), std::cos(p[e].heading)};
    const Vec2 sigma{dir.z, -dir.x};
    const float age = p[e].age + e_ahead / std::max(p[e].speed, 10.0F);
    const float kelvin = p[e].speed * age * 0.354F;
    const float reach = std::max(0.3F * std::max(0.35F * length_l, 8.0F) + beam + kelvin +
                                     3.0F * size * (1.6F + 0.08F * kelvin),
                                 1.2F * beam * std::min(0.07F * age + 1.1F, 1.8F)) +
                        2.0F;
    float left = reach;
    float right = reach;
    if (e > 0 && e + 1 < n) {
      const Vec2 a = at(e - 1) - at(e);
      const Vec2 b = at(e + 1) - at(e);
      const float c = cross(a, b);
      if (std::abs(c) > 1e-4F) {
        const float radius = length(a) * length(b) * length(at(e + 1) - at(e - 1)) / (2.0F * std::abs(c));
        const float inner = std::min(std::max(0.9F * radius, 1.1F * beam), reach);
        const Vec2 mid = (at(e - 1) + at(e + 1)) * 0.5F - at(e);
        (dot(mid, sigma) > 0.0F ? right : left) = inner;
      }
    }
    vertex(at(e) - sigma * left, sigma, -left, behind, age, p[e].speed, p[e].travelled);
    vertex(at(e) + sigma * right, sigma, right, behind, age, p[e].speed, p[e].travelled);
  }

  // Quads between consecutive pairs: head, bow, then the points.
  for (uint32_t k = 0; k <= uint32_t(n); ++k) {
    const uint32_t v = v0 + 2 * k;
    indices.insert(indices.end(), {v, v + 1, v + 2, v + 1, v + 3, v + 2});
  }
}

}  // namespace

void build_ribbons(std::span<const WakePoint> points, std::span<const WakeTrack> tracks,
                   std::vector<WakeVertex>& vertices, std::vector<uint32_t>& indices) {
  vertices.clear();
  indices.clear();
  for (const WakeTrack& track : tracks) {
    // A count of 0 or below, or points past the list, are skipped; the end is reckoned in 64 bits.
    if (track.count <= 0) continue;
    const uint64_t end = uint64_t{track.first} + uint64_t(track.count);
    if (end > points.size()) continue;
    ribbon(points.subspan(track.first, size_t(track.count)), track, vertices, indices);
  }
}

uint64_t grown_capacity(uint64_t capacity, uint64_t needed) {
  return needed <= capacity ? capacity : std::bit_ceil(needed);
}

std::string wake_module_source(bool ray_traced) {
  return shaders::assemble({.common = true, .pieces = {shaders::wgsl::noise, shaders::builtin("wakes.wgsl").value_or("")}},
                           ray_traced);
}

WakeRenderer::WakeRenderer(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout) {
  const auto module = ground_gpu::make_module(device, "wakes", wake_module_source(util::RAY_TRACED.load()));
  const auto layout = ground_gpu::make_pipeline_layout(device, "wakes", frame_layout);

  std::array<WGPUVertexAttribute, 3> attributes{};
  for (uint32_t i = 0; i < 3; ++i) {
    attributes[i].format = WGPUVertexFormat_Float32x4;
    attributes[i].offset = 16ULL * i;
    attributes[i].shaderLocation = i;
  }
  WGPUVertexBufferLayout buffer{};
  buffer.stepMode = WGPUVertexStepMode_Vertex;
  buffer.arrayStride = sizeof(WakeVertex);
  buffer.attributeCount = attributes.size();
  buffer.attributes = attributes.data();

  WGPUBlendState blend{};
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_One};
  blend.alpha = {WGPUBlendOperation_Max, WGPUBlendFactor_One, WGPUBlendFactor_One};
  WGPUColorTargetState target{};
  target.format = WGPUTextureFormat_RGBA16Float;
  target.blend = &blend;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = gpu::view_of("fs_wake");
  fragment.targetCount = 1;
  fragment.targets = &target;

  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of("wakes");
  descriptor.layout = layout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = gpu::view_of("vs_wake");
  descriptor.vertex.bufferCount = 1;
  descriptor.vertex.buffers = &buffer;
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = 0xFFFFFFFFU;
  descriptor.fragment = &fragment;
  pipeline_ = gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));

  vertex_bytes_ = kFirstVertexBytes;
  index_bytes_ = kFirstIndexBytes;
  vertex_buffer_ = ground_gpu::make_buffer(device, "wake vertices", vertex_bytes_,
                                           WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
  index_buffer_ = ground_gpu::make_buffer(device, "wake indices", index_bytes_,
                                          WGPUBufferUsage_Index | WGPUBufferUsage_CopyDst);
}

void WakeRenderer::prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const WakePoint> points,
                           std::span<const WakeTrack> tracks) {
  build_ribbons(points, tracks, vertices_, indices_);
  index_count_ = uint32_t(indices_.size());
  if (index_count_ == 0) return;
  const uint64_t vertex_needed = vertices_.size() * sizeof(WakeVertex);
  const uint64_t index_needed = indices_.size() * sizeof(uint32_t);
  if (const uint64_t grown = grown_capacity(vertex_bytes_, vertex_needed); grown != vertex_bytes_) {
    vertex_bytes_ = grown;
    vertex_buffer_ = ground_gpu::make_buffer(device, "wake vertices", grown,
                                             WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
  }
  if (const uint64_t grown = grown_capacity(index_bytes_, index_needed); grown != index_bytes_) {
    index_bytes_ = grown;
    index_buffer_ = ground_gpu::make_buffer(device, "wake indices", grown,
                                            WGPUBufferUsage_Index | WGPUBufferUsage_CopyDst);
  }
  wgpuQueueWriteBuffer(queue.get(), vertex_buffer_.get(), 0, vertices_.data(), vertex_needed);
  wgpuQueueWriteBuffer(queue.get(), index_buffer_.get(), 0, indices_.data(), index_needed);
}

void WakeRenderer::draw(const gpu::CommandEncoder& encoder, const gpu::TextureView& wake_map,
                        const gpu::BindGroup& frame_group) const {
  WGPURenderPassColorAttachment attachment{};
  attachment.view = wake_map.get();
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  attachment.loadOp = WGPULoadOp_Clear;
  attachment.storeOp = WGPUStoreOp_Store;
  attachment.clearValue = {0.0, 0.0, 0.0, 0.0};
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of("wakes");
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &attachment;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
  if (index_count_ != 0 && pipeline_) {
    wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline_.get());
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, frame_group.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, vertex_buffer_.get(), 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderSetIndexBuffer(pass.get(), index_buffer_.get(), WGPUIndexFormat_Uint32, 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderDrawIndexed(pass.get(), index_count_, 1, 0, 0, 0);
  }
  wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace zarn_render::wakes
