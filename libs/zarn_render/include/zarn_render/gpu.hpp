// The GPU context: the game program's one connection to the graphics card (the GPU layer's instance,
// adapter, device and queue) and the surface of the game window with its configuration. Made once
// when the window exists, owned by the renderer; the loading screen draws through a clone of it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_render/handles.hpp"

struct SDL_Window;

namespace zarn_render::gpu {

// ---- Choices made from the surface's capabilities (pure, so they can be tried without a card) ----

struct SurfaceConfig {
  WGPUTextureUsage usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc;
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;
  uint32_t width = 1;
  uint32_t height = 1;
  WGPUPresentMode present_mode = WGPUPresentMode_Fifo;
  // Kept for the record: this GPU layer has no frame-latency setting and always allows two frames.
  uint32_t desired_maximum_frame_latency = 2;
  WGPUCompositeAlphaMode alpha_mode = WGPUCompositeAlphaMode_Auto;
  std::vector<WGPUTextureFormat> view_formats;
};

// What a surface offers on an adapter, in the surface's order of preference.
struct SurfaceCaps {
  std::vector<WGPUTextureFormat> formats;
  std::vector<WGPUPresentMode> present_modes;
  std::vector<WGPUCompositeAlphaMode> alpha_modes;
};

bool is_srgb(WGPUTextureFormat format);
// The sRGB form of a linear format that has one (8-bit RGBA and BGRA, BC1-3, BC7, ETC2, ASTC).
std::optional<WGPUTextureFormat> srgb_twin(WGPUTextureFormat format);
// Whether the format is 8-bit BGRA, linear or sRGB (readbacks swap its bytes into RGBA).
bool is_bgra8(WGPUTextureFormat format);

// The surface's default configuration for a window size (each side at least 1): its first format
// and alpha mode, first-in-first-out presenting, no view formats. None when the surface offers no
// format on the adapter.
std::optional<SurfaceConfig> default_config(const SurfaceCaps& caps, uint32_t width, uint32_t height);
// The configuration the game uses: the first non-sRGB format (else the default's), its sRGB twin as
// view format, presenting by `vsync`, the default's alpha mode.
SurfaceConfig choose_config(const SurfaceCaps& caps, const SurfaceConfig& defaults, bool vsync);
// Vertical sync: first-in-first-out. Without: immediate, else mailbox, else first-in-first-out,
// whichever the surface offers first in that order.
WGPUPresentMode present_mode_for(const SurfaceCaps& caps, bool vsync);

// The caller's ray-tracing wish overridden by ZARN_RAY_TRACING's value (nullptr when unset): "0"
// means off, any other valid text on; a value that is not valid text is ignored.
bool ray_tracing_wish(bool wanted, const char* env_value);
// ZARN_GPU_BUDGET's value as a per-cent threshold: a whole number 0..255 with an optional leading "+".
std::optional<uint8_t> parse_gpu_budget(const char* env_value);

// The adapters tried, in order. ZARN_GPU_BACKEND (nullptr when unset) forces one: "vulkan" or "gles".
struct AdapterChoice {
  WGPUBackendType backend;
  WGPUFeatureLevel level;
};
std::vector<AdapterChoice> adapter_choices(const char* env_value);

std::string_view backend_name(WGPUBackendType backend);
std::string_view feature_level_name(WGPUFeatureLevel level);

// ---- The window surface ----

enum class SurfaceStatus { Success, Suboptimal, Timeout, Occluded, Outdated, Lost, ValidationError };
std::string_view status_name(SurfaceStatus status);

struct SurfaceFrame {
  Texture texture;
  SurfaceStatus status = SurfaceStatus::Success;
};

// The surface of a window as Gpu uses it: the GPU layer's surface, or a scripted one in tests.
// Gpu calls it only under the shared surface mutex.
class WindowSurface {
 public:
  virtual ~WindowSurface() = default;
  virtual void configure(const SurfaceConfig& config) = 0;
  virtual SurfaceFrame current_texture() = 0;
  virtual void present() = 0;
  // A new surface for the same window through the same instance, made after this one was lost.
  virtual std::expected<std::unique_ptr<WindowSurface>, std::string> remake() = 0;
};

// What an off-screen window surface has done, for whoever drives a headless context.
struct OffscreenRecord {
  uint32_t acquired = 0;
  uint32_t presented = 0;
  // The next textures are refused (a skipped frame) while set.
  bool unavailable = false;
  // The texture given last.
  Texture last;
};

// The adapter as the log and the checks name it.
struct AdapterFacts {
  std::string name;
  std::string driver;
  WGPUBackendType backend = WGPUBackendType_Undefined;
  WGPUFeatureLevel level = WGPUFeatureLevel_Undefined;
};

class Gpu {
 public:
  // Gives a headless context an off-screen window surface: each frame a texture of the configured
  // size in `format` (8-bit RGBA or BGRA) with its sRGB twin as view format, usable as the game
  // window's. Returns its record, shared with the surface.
  std::shared_ptr<OffscreenRecord> use_offscreen_surface(uint32_t width, uint32_t height,
                                                         WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm);

  // Makes the context for a window (its inner size in pixels). Errors carry their context text:
  // "creating window surface: ...", "no suitable GPU adapter found", "creating GPU device: ...",
  // "surface is not supported by the adapter". Main thread, once the window exists.
  static std::expected<Gpu, std::string> create(std::shared_ptr<SDL_Window> window, uint32_t width, uint32_t height,
                                                bool vsync, bool ray_tracing);
  // A context without a window, for off-screen work in tools, tests and benchmarks. Its `format`
  // is 8-bit RGBA; acquire always gives none.
  static std::expected<Gpu, std::string> create_headless(bool ray_tracing);
  // A context around a given surface and configuration, without device (tests of the surface rules).
  static Gpu for_surface(std::unique_ptr<WindowSurface> surface, SurfaceConfig config, SurfaceCaps caps = {});

  // The next surface texture, or none when this frame is skipped (the caller draws and presents
  // nothing). Repairs an outdated or lost surface quietly. Never fails.
  std::optional<Texture> acquire();
  // Shows the texture acquire gave; a refusal goes to the uncaptured-error handler.
  void present();
  // A zero side (a minimised window) is ignored.
  void resize(uint32_t width, uint32_t height);
  void set_vsync(bool on);
  // A second context sharing every handle and the surface with its mutex; `reconfigure` false.
  Gpu loading_clone() const;

  const Instance& instance() const { return instance_; }
  const Adapter& adapter() const { return adapter_; }
  const Device& device() const { return device_; }
  const Queue& queue() const { return queue_; }
  const SurfaceConfig& config() const { return config_; }
  WGPUTextureFormat format() const { return format_; }
  bool ray_tracing() const { return ray_tracing_; }
  bool metal() const { return metal_; }
  bool reconfigure_pending() const { return reconfigure_; }
  const AdapterFacts& adapter_facts() const { return facts_; }
  // ZARN_GPU_BUDGET as read at creation (this GPU layer has no such threshold to hand it to).
  std::optional<uint8_t> memory_budget() const { return memory_budget_; }

 private:
  struct SharedSurface {
    std::mutex mutex;
    std::unique_ptr<WindowSurface> surface;
  };
  Gpu() = default;
  void configure_locked();

  std::shared_ptr<SDL_Window> window_;
  Instance instance_;
  Adapter adapter_;
  Device device_;
  Queue queue_;
  std::shared_ptr<SharedSurface> surface_;
  SurfaceCaps caps_;
  SurfaceConfig config_;
  WGPUTextureFormat format_ = WGPUTextureFormat_Undefined;
  bool ray_tracing_ = false;
  bool metal_ = false;
  bool reconfigure_ = false;
  AdapterFacts facts_;
  std::optional<uint8_t> memory_budget_;
};

}  // namespace zarn_render::gpu
