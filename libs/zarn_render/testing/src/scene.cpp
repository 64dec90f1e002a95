#include "zarn_render/testing/scene.hpp"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "zarn_render/layer.hpp"

namespace zarn_render::testing {

std::string init_test_video() {
  constexpr int kTries = 5;
  std::string why;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      why = SDL_GetError();
      continue;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::string_view(driver) == "x11") return {};
    why = std::string("SDL took the video driver ") + (driver != nullptr ? driver : "(none)");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  return why;
}
namespace {

constexpr std::string_view kPatternWgsl = R"(
@vertex
fn vs_fullscreen(@builtin(vertex_index) index: u32) -> @builtin(position) vec4f {
  let uv = vec2f(f32((index << 1u) & 2u), f32(index & 2u));
  return vec4f(uv * 2.0 - 1.0, 0.0, 1.0);
}

@fragment
fn fs_pattern(@builtin(position) position: vec4f) -> @location(0) vec4f {
  let x = u32(position.x) % 256u;
  let y = u32(position.y) % 256u;
  return vec4f(f32(x) / 255.0, f32(y) / 255.0, 90.0 / 255.0, 1.0);
}
)";

constexpr uint8_t kPatternBlue = 90;

}  // namespace

void keep_graphics_drivers_loaded() {
  for (const char* driver : {"libvulkan_lvp.so", "libEGL_mesa.so.0"}) {
    // Deliberately never closed: RTLD_NODELETE keeps it mapped for the rest of the process.
    (void)dlopen(driver, RTLD_LAZY | RTLD_NODELETE);
  }
}

const gpu::Gpu& headless_gpu() {
  static const gpu::Gpu made = [] {
    keep_graphics_drivers_loaded();
    auto gpu = gpu::Gpu::create_headless(false);
    if (!gpu) {
      std::fprintf(stderr, "no headless GPU context: %s\n", gpu.error().c_str());
      std::abort();
    }
    return std::move(*gpu);
  }();
  return made;
}

Target make_target(const gpu::Gpu& gpu, uint32_t width, uint32_t height, WGPUTextureFormat format) {
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of("test target");
  descriptor.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {width, height, 1};
  descriptor.format = format;
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = 1;
  Target target;
  target.texture = gpu::Texture::adopt(wgpuDeviceCreateTexture(gpu.device().get(), &descriptor));
  target.view = gpu::TextureView::adopt(wgpuTextureCreateView(target.texture.get(), nullptr));
  return target;
}

std::expected<gpu::ShaderModule, std::string> compile_wgsl(const gpu::Gpu& gpu, std::string_view label,
                                                           std::string_view code) {
  WGPUShaderSourceWGSL source{};
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  source.code = gpu::view_of(code);
  WGPUShaderModuleDescriptor descriptor{};
  descriptor.nextInChain = &source.chain;
  descriptor.label = gpu::view_of(label);
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  auto module = gpu::ShaderModule::adopt(wgpuDeviceCreateShaderModule(gpu.device().get(), &descriptor));
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) {
    return std::unexpected(error->description);
  }
  return module;
}

std::expected<gpu::RenderPipeline, std::string> make_pipeline(const gpu::Gpu& gpu, const PipelineInit& init) {
  WGPUColorTargetState target{};
  target.format = init.format;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = init.module;
  fragment.entryPoint = gpu::view_of(init.fragment_entry);
  fragment.constantCount = init.fragment_constants.size();
  fragment.constants = init.fragment_constants.data();
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of(init.label);
  descriptor.layout = init.layout;
  descriptor.vertex.module = init.module;
  descriptor.vertex.entryPoint = gpu::view_of(init.vertex_entry);
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.multisample.count = init.samples;
  descriptor.multisample.mask = ~0U;
  descriptor.fragment = &fragment;
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  auto pipeline = gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(gpu.device().get(), &descriptor));
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) {
    return std::unexpected(error->description);
  }
  return pipeline;
}

void draw_triangle(const gpu::CommandEncoder& encoder, const gpu::TextureView& view,
                   const gpu::RenderPipeline& pipeline, const gpu::BindGroup* group, std::string_view label,
                   WGPUColor clear) {
  WGPURenderPassColorAttachment color{};
  color.view = view.get();
  color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  color.loadOp = WGPULoadOp_Clear;
  color.storeOp = WGPUStoreOp_Store;
  color.clearValue = clear;
  WGPURenderPassDescriptor pass_descriptor{};
  pass_descriptor.label = gpu::view_of(label);
  pass_descriptor.colorAttachmentCount = 1;
  pass_descriptor.colorAttachments = &color;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
  if (group != nullptr) {
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group->get(), 0, nullptr);
  }
  wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(pass.get());
}

void wait_idle(const gpu::Gpu& gpu) {
  WGPUQueueWorkDoneCallbackInfo info{};
  info.mode = WGPUCallbackMode_WaitAnyOnly;
  info.callback = [](WGPUQueueWorkDoneStatus, WGPUStringView, void*, void*) {};
  gpu::wait_for(gpu.instance(), wgpuQueueOnSubmittedWorkDone(gpu.queue().get(), info));
}

PatternScene::PatternScene(const gpu::Gpu& gpu, WGPUTextureFormat format) {
  auto module = compile_wgsl(gpu, "pattern", kPatternWgsl);
  if (!module) {
    std::fprintf(stderr, "the pattern shader did not compile: %s\n", module.error().c_str());
    std::abort();
  }
  auto pipeline = make_pipeline(
      gpu, {.label = "pattern", .module = module->get(), .fragment_entry = "fs_pattern", .format = format});
  if (!pipeline) {
    std::fprintf(stderr, "the pattern pipeline was refused: %s\n", pipeline.error().c_str());
    std::abort();
  }
  pipeline_ = std::move(*pipeline);
}

void PatternScene::encode(const gpu::CommandEncoder& encoder, const gpu::TextureView& view) const {
  draw_triangle(encoder, view, pipeline_, nullptr, "pattern", {0.0, 0.0, 0.0, 1.0});
}

std::vector<uint8_t> PatternScene::expected(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgba;
  rgba.reserve(static_cast<size_t>(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      rgba.insert(rgba.end(), {static_cast<uint8_t>(x % 256), static_cast<uint8_t>(y % 256), kPatternBlue, 255});
    }
  }
  return rgba;
}

gpu::CommandEncoder make_encoder(const gpu::Gpu& gpu, std::string_view label) {
  WGPUCommandEncoderDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  return gpu::CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(gpu.device().get(), &descriptor));
}

void submit(const gpu::Gpu& gpu, const gpu::CommandEncoder& encoder) {
  const auto commands = gpu::CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr));
  const WGPUCommandBuffer raw = commands.get();
  wgpuQueueSubmit(gpu.queue().get(), 1, &raw);
}

}  // namespace zarn_render::testing
