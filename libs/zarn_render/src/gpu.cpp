#include "zarn_render/gpu.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_render/building.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/memory_guard.hpp"
#include "window_handles.hpp"

namespace zarn_render::gpu {
namespace {

auto logger() { return zarn_base::log::logger("zarn_render"); }

constexpr size_t kTimedWaitMaxCount = 64;
constexpr uint32_t kMaxTexture2D = 16384;
constexpr uint32_t kMaxArrayLayers = 2048;
constexpr std::string_view kDeviceLabel = "zarn device";

// ---- The GPU layer's surface of an SDL2 window ----

SurfaceStatus status_of(WGPUSurfaceGetCurrentTextureStatus status) {
  switch (status) {
    case WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal:
      return SurfaceStatus::Success;
    case WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal:
      return SurfaceStatus::Suboptimal;
    case WGPUSurfaceGetCurrentTextureStatus_Timeout:
      return SurfaceStatus::Timeout;
    case WGPUSurfaceGetCurrentTextureStatus_Outdated:
      return SurfaceStatus::Outdated;
    case WGPUSurfaceGetCurrentTextureStatus_Lost:
      return SurfaceStatus::Lost;
    default:
      return SurfaceStatus::ValidationError;
  }
}

class LayerSurface final : public WindowSurface {
 public:
  LayerSurface(Instance instance, Device device, std::shared_ptr<SDL_Window> window, Surface surface)
      : instance_(std::move(instance)),
        device_(std::move(device)),
        window_(std::move(window)),
        surface_(std::move(surface)) {}

  void configure(const SurfaceConfig& config) override {
    WGPUSurfaceConfiguration raw{};
    raw.device = device_.get();
    raw.format = config.format;
    raw.usage = config.usage;
    raw.width = config.width;
    raw.height = config.height;
    raw.viewFormatCount = config.view_formats.size();
    raw.viewFormats = config.view_formats.data();
    raw.alphaMode = config.alpha_mode;
    raw.presentMode = config.present_mode;
    wgpuSurfaceConfigure(surface_.get(), &raw);
  }

  SurfaceFrame current_texture() override {
    WGPUSurfaceTexture raw{};
    wgpuSurfaceGetCurrentTexture(surface_.get(), &raw);
    return SurfaceFrame{Texture::adopt(raw.texture), status_of(raw.status)};
  }

  void present() override { wgpuSurfacePresent(surface_.get()); }

  std::expected<std::unique_ptr<WindowSurface>, std::string> remake() override {
    auto made = make_surface(instance_, window_.get());
    if (!made) {
      return std::unexpected(made.error());
    }
    return std::make_unique<LayerSurface>(instance_, device_, window_, std::move(*made));
  }

 private:
  Instance instance_;
  Device device_;
  std::shared_ptr<SDL_Window> window_;
  Surface surface_;
};

// ---- Instance, adapter and device ----

Instance make_instance() {
  WGPUInstanceDescriptor descriptor{};
  // Waits with a time limit (the pass timer's polls, bounded waits) need this switched on.
  descriptor.capabilities.timedWaitAnyEnable = 1;
  descriptor.capabilities.timedWaitAnyMaxCount = kTimedWaitMaxCount;
  return Instance::adopt(wgpuCreateInstance(&descriptor));
}

Adapter request_adapter(const Instance& instance, const AdapterChoice& choice, WGPUSurface compatible) {
  WGPURequestAdapterOptions options{};
  options.featureLevel = choice.level;
  options.powerPreference = WGPUPowerPreference_HighPerformance;
  options.forceFallbackAdapter = 0;
  options.backendType = choice.backend;
  options.compatibleSurface = compatible;
  WGPUAdapter found = nullptr;
  WGPURequestAdapterCallbackInfo info{};
  info.mode = WGPUCallbackMode_WaitAnyOnly;
  info.callback = [](WGPURequestAdapterStatus status, WGPUAdapter adapter, WGPUStringView, void* userdata, void*) {
    if (status == WGPURequestAdapterStatus_Success) {
      *static_cast<WGPUAdapter*>(userdata) = adapter;
    } else if (adapter != nullptr) {
      wgpuAdapterRelease(adapter);
    }
  };
  info.userdata1 = &found;
  if (wait_for(instance, wgpuInstanceRequestAdapter(instance.get(), &options, info)) != WGPUWaitStatus_Success) {
    if (found != nullptr) {
      wgpuAdapterRelease(found);
    }
    return {};
  }
  return Adapter::adopt(found);
}

AdapterFacts facts_of(const Adapter& adapter, WGPUFeatureLevel level) {
  // Room past our declaration in case the library's info record is longer than ours.
  struct {
    WGPUAdapterInfo info;
    unsigned char spare[256];
  } padded{};
  AdapterFacts facts;
  facts.level = level;
  if (wgpuAdapterGetInfo(adapter.get(), &padded.info) != WGPUStatus_Success) {
    return facts;
  }
  facts.name = text_of(padded.info.device);
  facts.driver = text_of(padded.info.description);
  facts.backend = padded.info.backendType;
  wgpuAdapterInfoFreeMembers(padded.info);
  return facts;
}

std::string_view lost_reason_name(WGPUDeviceLostReason reason) {
  switch (reason) {
    case WGPUDeviceLostReason_Destroyed:
      return "destroyed";
    case WGPUDeviceLostReason_CallbackCancelled:
      return "callback cancelled";
    case WGPUDeviceLostReason_FailedCreation:
      return "failed creation";
    default:
      return "unknown";
  }
}

void on_device_lost(const WGPUDevice*, WGPUDeviceLostReason reason, WGPUStringView message, void*, void*) {
  // A device the program released itself is not lost: only a loss it did not cause is reported.
  if (reason == WGPUDeviceLostReason_Destroyed || reason == WGPUDeviceLostReason_CallbackCancelled) {
    return;
  }
  DEVICE_LOST.store(true);
  logger()->error("{}: the graphics device was lost ({}): {}", kLayerName, lost_reason_name(reason),
                  text_of(message));
}

void on_uncaptured_error(const WGPUDevice*, WGPUErrorType type, WGPUStringView message, void*, void*) {
  DeviceError error;
  error.description = text_of(message);
  error.kind = type == WGPUErrorType_OutOfMemory  ? ErrorKind::OutOfMemory
               : type == WGPUErrorType_Validation ? ErrorKind::Validation
                                                  : ErrorKind::Internal;
  report_uncaptured(error);
}

std::expected<Device, std::string> request_device(const Adapter& adapter, const Instance& instance) {
  std::vector<WGPUFeatureName> features;
  for (const WGPUFeatureName wanted :
       {WGPUFeatureName_TextureCompressionBC, WGPUFeatureName_TimestampQuery, WGPUFeatureName_Float32Filterable}) {
    if (wgpuAdapterHasFeature(adapter.get(), wanted) != 0) {
      features.push_back(wanted);
    }
  }
  WGPULimits offered{};
  wgpuAdapterGetLimits(adapter.get(), &offered);
  // Every limit undefined (all bits set) means the GPU layer's default; only these are raised.
  WGPULimits limits;
  std::memset(&limits, 0xFF, sizeof limits);
  limits.nextInChain = nullptr;
  limits.maxTextureDimension2D = std::min(offered.maxTextureDimension2D, kMaxTexture2D);
  limits.maxTextureArrayLayers = std::min(offered.maxTextureArrayLayers, kMaxArrayLayers);
  limits.maxStorageBufferBindingSize = offered.maxStorageBufferBindingSize;
  limits.maxBufferSize = offered.maxBufferSize;
  // The water's fragment stage samples the frame's, the terrain's, the reflection's and the scene's
  // textures (19 with the ray-traced results).
  limits.maxSampledTexturesPerShaderStage = offered.maxSampledTexturesPerShaderStage;

  WGPUDeviceDescriptor descriptor{};
  descriptor.label = view_of(kDeviceLabel);
  descriptor.requiredFeatureCount = features.size();
  descriptor.requiredFeatures = features.data();
  descriptor.requiredLimits = &limits;
  descriptor.defaultQueue.label = view_of("zarn queue");
  descriptor.deviceLostCallbackInfo.mode = WGPUCallbackMode_AllowSpontaneous;
  descriptor.deviceLostCallbackInfo.callback = on_device_lost;
  descriptor.uncapturedErrorCallbackInfo.callback = on_uncaptured_error;

  struct Answer {
    WGPUDevice device = nullptr;
    std::string message = "the GPU layer gave no answer";
  } answer;
  WGPURequestDeviceCallbackInfo info{};
  info.mode = WGPUCallbackMode_WaitAnyOnly;
  info.callback = [](WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message, void* userdata,
                     void*) {
    auto* into = static_cast<Answer*>(userdata);
    if (status == WGPURequestDeviceStatus_Success) {
      into->device = device;
    } else {
      into->message = text_of(message);
      if (device != nullptr) {
        wgpuDeviceRelease(device);
      }
    }
  };
  info.userdata1 = &answer;
  const WGPUWaitStatus waited = wait_for(instance, wgpuAdapterRequestDevice(adapter.get(), &descriptor, info));
  if (waited != WGPUWaitStatus_Success || answer.device == nullptr) {
    if (answer.device != nullptr) {
      wgpuDeviceRelease(answer.device);
    }
    return std::unexpected(answer.message);
  }
  return Device::adopt(answer.device);
}

SurfaceCaps caps_of(WGPUSurface surface, const Adapter& adapter) {
  SurfaceCaps caps;
  WGPUSurfaceCapabilities raw{};
  if (wgpuSurfaceGetCapabilities(surface, adapter.get(), &raw) != WGPUStatus_Success) {
    return caps;
  }
  caps.formats.assign(raw.formats, raw.formats + raw.formatCount);
  caps.present_modes.assign(raw.presentModes, raw.presentModes + raw.presentModeCount);
  caps.alpha_modes.assign(raw.alphaModes, raw.alphaModes + raw.alphaModeCount);
  wgpuSurfaceCapabilitiesFreeMembers(raw);
  return caps;
}

}  // namespace

// ---- Pure choices ----

bool is_srgb(WGPUTextureFormat format) {
  switch (format) {
    case WGPUTextureFormat_RGBA8UnormSrgb:
    case WGPUTextureFormat_BGRA8UnormSrgb:
    case WGPUTextureFormat_BC1RGBAUnormSrgb:
    case WGPUTextureFormat_BC2RGBAUnormSrgb:
    case WGPUTextureFormat_BC3RGBAUnormSrgb:
    case WGPUTextureFormat_BC7RGBAUnormSrgb:
    case WGPUTextureFormat_ETC2RGB8UnormSrgb:
    case WGPUTextureFormat_ETC2RGB8A1UnormSrgb:
    case WGPUTextureFormat_ETC2RGBA8UnormSrgb:
      return true;
    default:
      break;
  }
  const auto value = static_cast<uint32_t>(format);
  return value >= WGPUTextureFormat_ASTC4x4Unorm && value <= WGPUTextureFormat_ASTC12x12UnormSrgb &&
         (value - WGPUTextureFormat_ASTC4x4Unorm) % 2 == 1;
}

std::optional<WGPUTextureFormat> srgb_twin(WGPUTextureFormat format) {
  switch (format) {
    case WGPUTextureFormat_RGBA8Unorm:
    case WGPUTextureFormat_BGRA8Unorm:
    case WGPUTextureFormat_BC1RGBAUnorm:
    case WGPUTextureFormat_BC2RGBAUnorm:
    case WGPUTextureFormat_BC3RGBAUnorm:
    case WGPUTextureFormat_BC7RGBAUnorm:
    case WGPUTextureFormat_ETC2RGB8Unorm:
    case WGPUTextureFormat_ETC2RGB8A1Unorm:
    case WGPUTextureFormat_ETC2RGBA8Unorm:
      return static_cast<WGPUTextureFormat>(format + 1);
    default:
      break;
  }
  const auto value = static_cast<uint32_t>(format);
  if (value >= WGPUTextureFormat_ASTC4x4Unorm && value < WGPUTextureFormat_ASTC12x12UnormSrgb &&
      (value - WGPUTextureFormat_ASTC4x4Unorm) % 2 == 0) {
    return static_cast<WGPUTextureFormat>(value + 1);
  }
  return std::nullopt;
}

bool is_bgra8(WGPUTextureFormat format) {
  return format == WGPUTextureFormat_BGRA8Unorm || format == WGPUTextureFormat_BGRA8UnormSrgb;
}

std::optional<SurfaceConfig> default_config(const SurfaceCaps& caps, uint32_t width, uint32_t height) {
  if (caps.formats.empty()) {
    return std::nullopt;
  }
  SurfaceConfig config;
  config.usage = WGPUTextureUsage_RenderAttachment;
  config.format = caps.formats.front();
  config.width = std::max<uint32_t>(width, 1);
  config.height = std::max<uint32_t>(height, 1);
  config.present_mode = WGPUPresentMode_Fifo;
  config.alpha_mode = caps.alpha_modes.empty() ? WGPUCompositeAlphaMode_Auto : caps.alpha_modes.front();
  return config;
}

WGPUPresentMode present_mode_for(const SurfaceCaps& caps, bool vsync) {
  auto offered = [&](WGPUPresentMode mode) {
    return std::find(caps.present_modes.begin(), caps.present_modes.end(), mode) != caps.present_modes.end();
  };
  if (!vsync) {
    for (const WGPUPresentMode mode : {WGPUPresentMode_Immediate, WGPUPresentMode_Mailbox}) {
      if (offered(mode)) {
        return mode;
      }
    }
  }
  return WGPUPresentMode_Fifo;
}

SurfaceConfig choose_config(const SurfaceCaps& caps, const SurfaceConfig& defaults, bool vsync) {
  SurfaceConfig config = defaults;
  config.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc;
  const auto linear = std::find_if(caps.formats.begin(), caps.formats.end(),
                                   [](WGPUTextureFormat format) { return !is_srgb(format); });
  config.format = linear != caps.formats.end() ? *linear : defaults.format;
  if (const auto twin = srgb_twin(config.format)) {
    config.view_formats = {*twin};
  } else {
    config.view_formats = defaults.view_formats;
  }
  config.present_mode = present_mode_for(caps, vsync);
  config.desired_maximum_frame_latency = 2;
  config.alpha_mode = defaults.alpha_mode;
  return config;
}

bool ray_tracing_wish(bool wanted, const char* env_value) {
  if (env_value == nullptr || !zarn_base::is_utf8(env_value)) {
    return wanted;
  }
  return std::string_view(env_value) != "0";
}

std::optional<uint8_t> parse_gpu_budget(const char* env_value) {
  if (env_value == nullptr) {
    return std::nullopt;
  }
  std::string_view text(env_value);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > UINT8_MAX) {
    return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

std::vector<AdapterChoice> adapter_choices(const char* env_value) {
  const AdapterChoice vulkan{WGPUBackendType_Vulkan, WGPUFeatureLevel_Core};
  const AdapterChoice gles{WGPUBackendType_OpenGLES, WGPUFeatureLevel_Compatibility};
  if (env_value != nullptr) {
    const std::string_view wanted(env_value);
    if (wanted == "vulkan") {
      return {vulkan};
    }
    if (wanted == "gles") {
      return {gles};
    }
    logger()->warn("ZARN_GPU_BACKEND: unknown back-end \"{}\" (vulkan or gles); trying each", wanted);
  }
  return {vulkan, gles};
}

std::string_view backend_name(WGPUBackendType backend) {
  switch (backend) {
    case WGPUBackendType_Vulkan:
      return "Vulkan";
    case WGPUBackendType_OpenGLES:
      return "OpenGL ES";
    case WGPUBackendType_OpenGL:
      return "OpenGL";
    case WGPUBackendType_Metal:
      return "Metal";
    case WGPUBackendType_D3D12:
      return "Direct3D 12";
    case WGPUBackendType_D3D11:
      return "Direct3D 11";
    case WGPUBackendType_Null:
      return "Null";
    default:
      return "unknown";
  }
}

std::string_view feature_level_name(WGPUFeatureLevel level) {
  switch (level) {
    case WGPUFeatureLevel_Core:
      return "Core";
    case WGPUFeatureLevel_Compatibility:
      return "Compatibility";
    default:
      return "undefined";
  }
}

std::string_view status_name(SurfaceStatus status) {
  switch (status) {
    case SurfaceStatus::Success:
      return "Success";
    case SurfaceStatus::Suboptimal:
      return "Suboptimal";
    case SurfaceStatus::Timeout:
      return "Timeout";
    case SurfaceStatus::Occluded:
      return "Occluded";
    case SurfaceStatus::Outdated:
      return "Outdated";
    case SurfaceStatus::Lost:
      return "Lost";
    case SurfaceStatus::ValidationError:
      return "Validation";
  }
  return "unknown";
}

// ---- Gpu ----

namespace {

// What window and headless contexts share: instance, adapter, device and queue, logged as the
// context is made. `compatible` is the window's surface, when there is one.
struct Core {
  Instance instance;
  Adapter adapter;
  Device device;
  Queue queue;
  AdapterFacts facts;
  bool ray_tracing = false;
  std::optional<uint8_t> memory_budget;
};

std::expected<Core, std::string> make_core(Instance instance, WGPUSurface compatible, bool ray_tracing_wanted) {
  Core core;
  const bool ray_wish = ray_tracing_wish(ray_tracing_wanted, std::getenv("ZARN_RAY_TRACING"));
  core.memory_budget = parse_gpu_budget(std::getenv("ZARN_GPU_BUDGET"));
  if (core.memory_budget) {
    logger()->info("ZARN_GPU_BUDGET: this GPU layer has no memory-budget threshold; {}% is not applied",
                   *core.memory_budget);
  }
  core.instance = std::move(instance);
  for (const AdapterChoice& choice : adapter_choices(std::getenv("ZARN_GPU_BACKEND"))) {
    core.adapter = request_adapter(core.instance, choice, compatible);
    if (core.adapter) {
      core.facts = facts_of(core.adapter, choice.level);
      break;
    }
  }
  if (!core.adapter) {
    return std::unexpected(std::string("no suitable GPU adapter found"));
  }
  logger()->info("GPU: {} ({}, driver {})", core.facts.name, backend_name(core.facts.backend), core.facts.driver);
  util::FXC.store(false);
  // Standard WebGPU has no ray queries: the ray-traced look always takes its raster fallback.
  if (ray_wish) {
    logger()->info("ray tracing: not supported by this graphics card");
  }
  auto device = request_device(core.adapter, core.instance);
  if (!device) {
    return std::unexpected("creating GPU device: " + device.error());
  }
  core.device = std::move(*device);
  core.queue = Queue::adopt(wgpuDeviceGetQueue(core.device.get()));
  return core;
}

}  // namespace

std::expected<Gpu, std::string> Gpu::create(std::shared_ptr<SDL_Window> window, uint32_t width, uint32_t height,
                                            bool vsync, bool ray_tracing) {
  Instance instance = make_instance();
  if (!instance) {
    return std::unexpected(std::string("creating window surface: the GPU layer made no instance"));
  }
  auto surface = make_surface(instance, window.get());
  if (!surface) {
    return std::unexpected("creating window surface: " + surface.error());
  }
  auto core = make_core(std::move(instance), surface->get(), ray_tracing);
  if (!core) {
    return std::unexpected(core.error());
  }
  const SurfaceCaps caps = caps_of(surface->get(), core->adapter);
  const auto defaults = default_config(caps, width, height);
  if (!defaults) {
    return std::unexpected(std::string("surface is not supported by the adapter"));
  }
  Gpu gpu;
  gpu.window_ = window;
  gpu.instance_ = core->instance;
  gpu.adapter_ = core->adapter;
  gpu.device_ = core->device;
  gpu.queue_ = core->queue;
  gpu.facts_ = core->facts;
  gpu.memory_budget_ = core->memory_budget;
  gpu.ray_tracing_ = core->ray_tracing;
  gpu.metal_ = core->facts.backend == WGPUBackendType_Metal;
  gpu.caps_ = caps;
  gpu.config_ = choose_config(caps, *defaults, vsync);
  gpu.format_ = gpu.config_.format;
  gpu.surface_ = std::make_shared<SharedSurface>();
  gpu.surface_->surface =
      std::make_unique<LayerSurface>(gpu.instance_, gpu.device_, std::move(window), std::move(*surface));
  gpu.surface_->surface->configure(gpu.config_);
  return gpu;
}

std::expected<Gpu, std::string> Gpu::create_headless(bool ray_tracing) {
  Instance instance = make_instance();
  if (!instance) {
    return std::unexpected(std::string("no suitable GPU adapter found"));
  }
  auto core = make_core(std::move(instance), nullptr, ray_tracing);
  if (!core) {
    return std::unexpected(core.error());
  }
  Gpu gpu;
  gpu.instance_ = core->instance;
  gpu.adapter_ = core->adapter;
  gpu.device_ = core->device;
  gpu.queue_ = core->queue;
  gpu.facts_ = core->facts;
  gpu.memory_budget_ = core->memory_budget;
  gpu.ray_tracing_ = core->ray_tracing;
  gpu.metal_ = core->facts.backend == WGPUBackendType_Metal;
  gpu.config_.format = WGPUTextureFormat_RGBA8Unorm;
  gpu.config_.view_formats = {WGPUTextureFormat_RGBA8UnormSrgb};
  gpu.format_ = gpu.config_.format;
  return gpu;
}

namespace {

// A window surface without a window: a fresh texture of the configuration per frame.
class OffscreenSurface final : public WindowSurface {
 public:
  OffscreenSurface(Device device, std::shared_ptr<OffscreenRecord> record)
      : device_(std::move(device)), record_(std::move(record)) {}
  void configure(const SurfaceConfig& config) override { config_ = config; }
  SurfaceFrame current_texture() override {
    if (record_->unavailable) return {.texture = {}, .status = SurfaceStatus::Timeout};
    WGPUTextureDescriptor descriptor{};
    descriptor.label = view_of("window (off-screen)");
    descriptor.usage = config_.usage;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {std::max<uint32_t>(config_.width, 1), std::max<uint32_t>(config_.height, 1), 1};
    descriptor.format = config_.format;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    descriptor.viewFormatCount = config_.view_formats.size();
    descriptor.viewFormats = config_.view_formats.data();
    Texture texture = Texture::adopt(wgpuDeviceCreateTexture(device_.get(), &descriptor));
    ++record_->acquired;
    record_->last = texture;
    return {.texture = std::move(texture), .status = SurfaceStatus::Success};
  }
  void present() override { ++record_->presented; }
  std::expected<std::unique_ptr<WindowSurface>, std::string> remake() override {
    return std::make_unique<OffscreenSurface>(device_, record_);
  }

 private:
  Device device_;
  std::shared_ptr<OffscreenRecord> record_;
  SurfaceConfig config_;
};

}  // namespace

std::shared_ptr<OffscreenRecord> Gpu::use_offscreen_surface(uint32_t width, uint32_t height, WGPUTextureFormat format) {
  auto record = std::make_shared<OffscreenRecord>();
  config_.format = format;
  config_.view_formats.clear();
  if (const std::optional<WGPUTextureFormat> twin = srgb_twin(format)) config_.view_formats.push_back(*twin);
  config_.width = std::max<uint32_t>(width, 1);
  config_.height = std::max<uint32_t>(height, 1);
  format_ = format;
  surface_ = std::make_shared<SharedSurface>();
  surface_->surface = std::make_unique<OffscreenSurface>(device_, record);
  surface_->surface->configure(config_);
  return record;
}

Gpu Gpu::for_surface(std::unique_ptr<WindowSurface> surface, SurfaceConfig config, SurfaceCaps caps) {
  Gpu gpu;
  gpu.caps_ = std::move(caps);
  gpu.config_ = std::move(config);
  gpu.format_ = gpu.config_.format;
  gpu.surface_ = std::make_shared<SharedSurface>();
  gpu.surface_->surface = std::move(surface);
  return gpu;
}

void Gpu::configure_locked() { surface_->surface->configure(config_); }

std::optional<Texture> Gpu::acquire() {
  if (!surface_) {
    return std::nullopt;
  }
  const std::lock_guard lock(surface_->mutex);
  if (reconfigure_) {
    reconfigure_ = false;
    configure_locked();
  }
  SurfaceFrame frame = surface_->surface->current_texture();
  switch (frame.status) {
    case SurfaceStatus::Success:
      return std::move(frame.texture);
    case SurfaceStatus::Suboptimal:
      reconfigure_ = true;
      return std::move(frame.texture);
    case SurfaceStatus::Outdated:
      configure_locked();
      return std::nullopt;
    case SurfaceStatus::Lost: {
      auto remade = surface_->surface->remake();
      if (!remade) {
        logger()->error("graphics: the window's surface was lost and could not be made again: {}", remade.error());
        return std::nullopt;
      }
      surface_->surface = std::move(*remade);
      configure_locked();
      logger()->warn("graphics: the window's surface was lost and has been made again");
      return std::nullopt;
    }
    case SurfaceStatus::Timeout:
    case SurfaceStatus::Occluded:
    case SurfaceStatus::ValidationError:
      logger()->debug("skipping frame: {}", status_name(frame.status));
      return std::nullopt;
  }
  return std::nullopt;
}

void Gpu::present() {
  if (!surface_) {
    return;
  }
  const std::lock_guard lock(surface_->mutex);
  surface_->surface->present();
}

void Gpu::resize(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) {
    return;
  }
  config_.width = width;
  config_.height = height;
  if (surface_) {
    const std::lock_guard lock(surface_->mutex);
    configure_locked();
  }
  reconfigure_ = false;
}

void Gpu::set_vsync(bool on) {
  config_.present_mode = present_mode_for(caps_, on);
  if (surface_) {
    const std::lock_guard lock(surface_->mutex);
    configure_locked();
  }
  reconfigure_ = false;
}

Gpu Gpu::loading_clone() const {
  Gpu clone = *this;
  clone.reconfigure_ = false;
  return clone;
}

}  // namespace zarn_render::gpu
