#include "zarn_game/app.hpp"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "zarn_base/log.hpp"
#include "zarn_base/overloaded.hpp"
#include "zarn_config/hardware.hpp"
#include "zarn_game/app_rules.hpp"
#include "zarn_game/ballast.hpp"
#include "zarn_game/input.hpp"
#include "zarn_game/keys.hpp"
#include "zarn_game/loading.hpp"
#include "zarn_game/loading_host.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/memory_guard.hpp"
#include "zarn_render/model/surfaced.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/icon.hpp"

namespace zarn_solvane::app {

namespace {

namespace gpu = zarn_render::gpu;
using zarn_ui::i18n::t;

constexpr std::string_view kTitle = "Zarn Solvane";
constexpr std::uint32_t kIconSide = 64;
constexpr std::string_view kDeviceLost =
    "The graphics card stopped working (it may have run out of memory), so Zarn Solvane has to close. Close other "
    "programs that use the graphics card, then start it again.";

auto log() { return zarn_base::log::logger("zarn_solvane::app"); }

Instant now() { return std::chrono::steady_clock::now(); }

double seconds(Nanos duration) { return std::chrono::duration<double>(duration).count(); }

void save_settings(const zarn_config::Config& config) {
  if (auto saved = config.save(); !saved) {
    log()->warn("could not save settings: {}", saved.error().message());
  }
}

void set_icon(SDL_Window* window) {
  auto pixels = zarn_ui::icon::emblem_rgba(kIconSide);
  if (pixels.size() != std::size_t{kIconSide} * kIconSide * 4) {
    return;
  }
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kIconSide, kIconSide, 32, kIconSide * 4,
                                                         SDL_PIXELFORMAT_ABGR8888);
  if (icon != nullptr) {
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
  }
}

std::pair<std::uint32_t, std::uint32_t> pixel_size(SDL_Window* window) {
  int width = 0;
  int height = 0;
  SDL_GetWindowSizeInPixels(window, &width, &height);
  return {static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))};
}

// The card as the settings fitting reads it, from the adapter's own record.
CardFacts card_facts(const gpu::Gpu& context) {
  using zarn_config::hardware::GpuKind;
  CardFacts card;
  card.name = context.adapter_facts().name;
  // Room past our declaration in case the library's record is longer than ours.
  struct {
    WGPUAdapterInfo info;
    unsigned char spare[256];
  } padded{};
  if (wgpuAdapterGetInfo(context.adapter().get(), &padded.info) == WGPUStatus_Success) {
    switch (padded.info.adapterType) {
      case WGPUAdapterType_DiscreteGPU:
        card = {card.name, "DiscreteGpu", GpuKind::Discrete, false};
        break;
      case WGPUAdapterType_IntegratedGPU:
        card = {card.name, "IntegratedGpu", GpuKind::Integrated, false};
        break;
      case WGPUAdapterType_CPU:
        card = {card.name, "Cpu", GpuKind::Software, false};
        break;
      default:
        card = {card.name, "Other", GpuKind::Other, false};
        break;
    }
    wgpuAdapterInfoFreeMembers(padded.info);
  }
  // This GPU layer offers no ray queries.
  card.ray_query = false;
  return card;
}

std::uint64_t pixel_count(SDL_Window* window, const zarn_config::Config& config) {
  if (config.graphics.window_mode != zarn_config::WindowMode::Windowed) {
    int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode{};
    if (display < 0) {
      display = 0;
    }
    if (SDL_GetCurrentDisplayMode(display, &mode) == 0) {
      return static_cast<std::uint64_t>(std::max(mode.w, 0)) * static_cast<std::uint64_t>(std::max(mode.h, 0));
    }
  }
  const auto [width, height] = pixel_size(window);
  return std::uint64_t{width} * height;
}

}  // namespace

// ---- The stand-in frame ----

std::expected<bool, Error> StandInFrame::frame(gpu::Gpu& renderer) {
  auto texture = renderer.acquire();
  if (!texture) {
    return false;
  }
  const auto view = gpu::TextureView::adopt(wgpuTextureCreateView(texture->get(), nullptr));
  WGPUCommandEncoderDescriptor descriptor{};
  descriptor.label = gpu::view_of("stand-in frame");
  const auto encoder = gpu::CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(renderer.device().get(), &descriptor));
  WGPURenderPassColorAttachment colour{};
  colour.view = view.get();
  colour.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  colour.loadOp = WGPULoadOp_Clear;
  colour.storeOp = WGPUStoreOp_Store;
  colour.clearValue = {0.086, 0.082, 0.071, 1.0};
  WGPURenderPassDescriptor pass{};
  pass.colorAttachmentCount = 1;
  pass.colorAttachments = &colour;
  wgpuRenderPassEncoderEnd(gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass)).get());
  const auto commands = gpu::CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr));
  const WGPUCommandBuffer raw = commands.get();
  wgpuQueueSubmit(renderer.queue().get(), 1, &raw);
  renderer.present();
  return true;
}

// ---- Window, GPU and first-start set-up ----

std::expected<Begun, Error> State::begin(const Args& args, const zarn_config::Config& config, const env::Env& env) {
  zarn_config::Config settings = config;
  if (settings.graphics.preset == zarn_config::Preset::Auto && !args.screenshot) {
    complete_settings(settings, args, zarn_config::hardware::Hardware::detect(), env.is_set("ZARN_LANG"));
    if (!(settings == config)) {
      save_settings(settings);
    }
  }

  const auto [width, height] = window_size(args, settings.graphics);
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (!args.screenshot && settings.graphics.window_mode != zarn_config::WindowMode::Windowed) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  SDL_Window* raw = SDL_CreateWindow(kTitle.data(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     static_cast<int>(width), static_cast<int>(height), flags);
  if (raw == nullptr) {
    return std::unexpected(Error(SDL_GetError()).context("creating the game window"));
  }
  std::shared_ptr<SDL_Window> window(raw, SDL_DestroyWindow);
  set_icon(raw);
  const auto [inner_width, inner_height] = pixel_size(raw);

  auto context = gpu::Gpu::create(window, std::max<std::uint32_t>(inner_width, 1),
                                  std::max<std::uint32_t>(inner_height, 1),
                                  settings.graphics.vsync && !args.benchmark, settings.graphics.ray_tracing);
  if (!context) {
    return std::unexpected(Error(context.error()));
  }

  zarn_config::Config fitted = settings;
  if (fit_to_card(fitted, args, card_facts(*context), pixel_count(raw, settings)) && !args.screenshot &&
      !args.safe_graphics) {
    save_settings(fitted);
  }
  return Begun{std::move(*context), std::move(window), std::move(fitted)};
}

namespace {

// ---- The handler ----

// The live state as far as it is built: the window, its renderer, the settings and the frame.
struct Live {
  std::shared_ptr<SDL_Window> window;
  std::optional<gpu::Gpu> renderer;
  zarn_config::Config config;
  std::unique_ptr<LiveFrame> frame;
  Instant last_frame{};
  bool window_shown = false;
  std::pair<float, float> screen_size{1.0F, 1.0F};
};

struct ActiveLoad {
  std::unique_ptr<loading::LoadingHost> host;
  std::shared_ptr<LoadLink> link;
  std::optional<LoadResult> result;
  input::Input input;
  keys::Bindings bindings;
  Instant started{};
  std::optional<double> ready_at;
  bool window_shown = false;
  Instant due{};
};

class App {
 public:
  App(Handover handover, env::Env env)
      : args_(std::move(handover.args)), config_(std::move(handover.config)), env_(std::move(env)) {}

  bool exiting() const { return exiting_; }
  std::optional<Error> take_error() { return std::exchange(error_, std::nullopt); }
  Wake control() const { return control_; }

  // The first load, once SDL may create windows.
  void resumed() {
    if (live_ || loading_) {
      return;
    }
    auto begun = State::begin(args_, config_, env_);
    if (!begun) {
      fail(std::move(begun.error()));
      return;
    }
    window_ = begun->window;
    gpu::Gpu loading_gpu = begun->gpu.loading_clone();
    auto job = [renderer = std::make_shared<gpu::Gpu>(std::move(begun->gpu)),
                config = begun->config](const ProgressSender& progress) -> LoadResult {
      progress.send("Preparing graphics");
      return loaded::Started{PreparedStartup{std::move(*renderer), config}};
    };
    start_loading(std::move(loading_gpu), std::move(job));
  }

  void window_event(const SDL_Event& event) {
    EventKind kind = EventKind::Other;
    switch (event.type) {
      case SDL_QUIT:
        kind = EventKind::CloseRequest;  // SIGINT and SIGTERM arrive as this
        break;
      case SDL_WINDOWEVENT:
        if (window_ == nullptr || event.window.windowID != SDL_GetWindowID(window_.get())) {
          return;
        }
        switch (event.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            kind = EventKind::Resize;
            break;
          case SDL_WINDOWEVENT_CLOSE:
            kind = EventKind::CloseRequest;
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            kind = EventKind::FocusGained;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            kind = EventKind::FocusLost;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            kind = EventKind::RedrawRequest;
            break;
          case SDL_WINDOWEVENT_ENTER:
            kind = EventKind::PointerEntered;
            break;
          case SDL_WINDOWEVENT_LEAVE:
            kind = EventKind::PointerLeft;
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        kind = EventKind::Keyboard;
        break;
      case SDL_TEXTEDITING:
      case SDL_TEXTINPUT:
        kind = EventKind::TextComposition;
        break;
      case SDL_MOUSEMOTION:
        kind = EventKind::PointerMoved;
        break;
      case SDL_MOUSEWHEEL:
        kind = EventKind::Wheel;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        kind = EventKind::MouseButton;
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        kind = EventKind::Touch;
        break;
      case SDL_DROPFILE:
        SDL_free(event.drop.file);
        kind = EventKind::DroppedFile;
        break;
      default:
        return;
    }
    route(event, kind);
  }

  // The redraw a pacing or window step asked for.
  void redraw_requested() {
    if (std::exchange(redraw_requested_, false)) {
      route(SDL_Event{}, EventKind::RedrawRequest);
    }
  }

  // Frame pacing once the loop has dispatched its events.
  void about_to_wait() {
    const Wake wake = next_wake(pacing(), now());
    switch (wake.kind) {
      case Wake::Kind::Keep:
        return;
      case Wake::Kind::WaitUntil:
        control_ = wake;
        return;
      case Wake::Kind::RequestRedraw:
        control_ = {Wake::Kind::RequestRedraw, {}};
        redraw_requested_ = true;
        return;
      case Wake::Kind::Draw:
        break;
    }
    const bool paced_by_itself = loading_.has_value() || (live_ && live_->window_shown && minimised());
    checked(draw());
    if (paced_by_itself) {
      const Wake after = next_wake(pacing(), now());
      if (after.kind == Wake::Kind::WaitUntil) {
        control_ = after;
        return;
      }
    }
    control_ = {Wake::Kind::RequestRedraw, {}};  // poll
  }

  // Teardown at the end of the run: the loading screen and the live state, before SDL ends.
  void release() {
    loading_.reset();
    live_.reset();
    window_.reset();
  }

 private:
  void fail(Error error) {
    error_ = std::move(error);  // an older error is dropped
    exiting_ = true;
  }
  void checked(std::expected<void, Error> step) {
    if (!step) {
      fail(std::move(step.error()));
    }
  }
  void exit_loop() { exiting_ = true; }

  bool minimised() const { return window_ && (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_MINIMIZED) != 0; }
  bool focused() const { return window_ && (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_INPUT_FOCUS) != 0; }

  PacingFacts pacing() const {
    PacingFacts facts;
    if (loading_) {
      facts.loading = true;
      facts.loading_due = loading_->due;
    }
    if (live_) {
      const auto& graphics = live_->config.graphics;
      facts.live = true;
      facts.window_shown = live_->window_shown;
      facts.minimised = minimised();
      // The screenshot is taken by the battle's frame; until it lands every frame is a capture frame.
      facts.screenshot_pending = args_.screenshot.has_value();
      facts.last_frame = live_->last_frame;
      facts.fps_limit = graphics.fps_limit;
      facts.vsync = graphics.vsync;
      facts.save_power_in_background = graphics.save_power_in_background;
      facts.main_focused = focused();
    }
    return facts;
  }

  void route(const SDL_Event& event, EventKind kind) {
    if (loading_) {
      route_loading(event, kind);
      return;
    }
    const bool input_event = kind == EventKind::Keyboard || kind == EventKind::Modifiers ||
                             kind == EventKind::PointerMoved || kind == EventKind::PointerEntered ||
                             kind == EventKind::PointerLeft || kind == EventKind::Wheel ||
                             kind == EventKind::MouseButton || kind == EventKind::Touch;
    if ((args_.screenshot && input_event) || !live_) {
      return;
    }
    switch (kind) {
      case EventKind::RedrawRequest:
        checked(draw());
        break;
      case EventKind::Resize: {
        const auto [width, height] = pixel_size(window_.get());
        if (live_->renderer) {
          live_->renderer->resize(width, height);
        }
        live_->screen_size = screen_size_after_resize(width, height);
        break;
      }
      case EventKind::CloseRequest:
        exit_loop();
        break;
      default:
        break;
    }
  }

  void route_loading(const SDL_Event& event, EventKind kind) {
    auto& load = *loading_;
    if (kind == EventKind::Keyboard || kind == EventKind::Modifiers || kind == EventKind::FocusLost) {
      for (const auto& each : input::window_events(event)) {
        load.input.on_event(each, false, false);
      }
      if (kind == EventKind::FocusLost) {
        load.input.on_event(input::events::Focus{false}, false, false);
      }
    }
    if (kind == EventKind::CloseRequest) {
      exit_loop();
      return;
    }
    if (load.bindings.pressed(load.input, "quit")) {
      exit_loop();
      return;
    }
    load.input.end_frame();
    if (kind == EventKind::Resize) {
      const auto [width, height] = pixel_size(window_.get());
      load.host->resize(width, height);
    } else if (kind == EventKind::RedrawRequest) {
      checked(draw());
    }
  }

  // ---- Loading ----

  void start_loading(gpu::Gpu loading_gpu, Job job) {
    const bool battle_load = live_.has_value();
    const auto& config = live_ ? live_->config : config_;
    if (!battle_load) {
      hold_ballast(loading_gpu.instance(), loading_gpu.device(), loading_gpu.queue(), false, false, env_);
      gpu::GuardDevice probe(loading_gpu.instance(), loading_gpu.device(), loading_gpu.queue());
      if (!gpu::can_allocate(probe)) {
        fail(Error(std::string(t(kShortAtStart))));
        return;
      }
    }
    const WorkerGpu worker_gpu{loading_gpu.instance(), loading_gpu.device(), loading_gpu.queue()};
    auto host = loading::LoadingHost::create(window_, std::move(loading_gpu), args_.benchmark.has_value(),
                                             config.gameplay.ui_scale);
    if (!host) {
      fail(std::move(host.error()));
      return;
    }
    (*host)->set_reduced_motion(config.gameplay.reduced_motion);
    (*host)->set_reduced_flashes(config.gameplay.reduced_flashes);
    (*host)->set_title(std::string(t(battle_load ? "Preparing battlefield" : "Starting Zarn Solvane")));

    redraw_requested_ = true;
    SDL_SetWindowGrab(window_.get(), SDL_FALSE);
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_ShowCursor(args_.benchmark ? SDL_DISABLE : SDL_ENABLE);

    const Instant started = now();
    auto shown = (*host)->frame(0.0);
    if (!shown) {
      fail(std::move(shown.error()));
      return;
    }
    if (*shown) {
      SDL_ShowWindow(window_.get());
    }
    auto link = start_worker(std::move(job), worker_gpu, battle_load, env_);
    if (!link) {
      fail(std::move(link.error()));
      return;
    }
    log()->info("loading screen started");
    loading_.emplace(ActiveLoad{.host = std::move(*host),
                                .link = std::move(*link),
                                .result = std::nullopt,
                                .input = {},
                                .bindings = keys::Bindings::from_config(config.keys),
                                .started = started,
                                .ready_at = std::nullopt,
                                .window_shown = *shown,
                                .due = started});
  }

  std::expected<void, Error> loading_frame() {
    auto& load = *loading_;
    for (auto& progress : load.link->take_progress()) {
      load.host->set_status(std::string(t(progress.stage)), std::move(progress.detail));
    }
    if (!load.result) {
      if (auto arrived = load.link->poll_result()) {
        give_back_fill_ballast();
        load.result = std::move(*arrived);
      }
    }
    const Instant frame_start = now();
    load.due = frame_start + kLoadingFrame;
    auto shown = load.host->frame(seconds(frame_start - load.started));
    if (!shown) {
      return std::unexpected(std::move(shown.error()));
    }
    if (*shown && !load.window_shown) {
      SDL_ShowWindow(window_.get());
      load.window_shown = true;
    }
    const bool skip_hold = args_.benchmark.has_value() || load.host->reduced_motion();
    const auto step = completion_step(load.result.has_value(), load.window_shown, seconds(now() - load.started),
                                      load.ready_at, skip_hold);
    if (step.ready_at) {
      load.ready_at = step.ready_at;
      redraw_requested_ = true;
    }
    if (!step.complete) {
      return {};
    }
    return complete();
  }

  std::expected<void, Error> complete() {
    ActiveLoad load = std::move(*loading_);
    loading_.reset();
    if (!*load.result) {
      return std::unexpected(Error(failure_text(load.result->error())));
    }
    const auto resize = [this](gpu::Gpu& renderer) {
      const auto [width, height] = pixel_size(window_.get());
      renderer.resize(width, height);
      live_->screen_size = screen_size_after_resize(width, height);
    };
    const bool ok = std::visit(
        zarn_base::Overloaded{
            [&](loaded::Started& started) {
              live_.emplace(Live{.window = window_,
                                 .renderer = std::move(started.prepared.renderer),
                                 .config = std::move(started.prepared.config),
                                 .frame = std::make_unique<StandInFrame>()});
              resize(*live_->renderer);
              return true;
            },
            [&](loaded::Battle& battle) {
              live_->renderer = std::move(battle.renderer);
              resize(*live_->renderer);
              return true;
            },
            [&](loaded::Failed& failed) {
              live_->renderer = std::move(failed.renderer);
              resize(*live_->renderer);
              log()->warn("battle load failed: {}", failure_text(failed.error));
              return true;
            },
            [&](loaded::BenchmarkPass&) {
              if (live_->renderer) {
                resize(*live_->renderer);
              }
              return true;
            }},
        **load.result);
    if (ok && live_) {
      live_->last_frame = now();
      SDL_ShowCursor(args_.benchmark ? SDL_DISABLE : SDL_ENABLE);
    }
    log()->info("loading screen complete; battlefield ready");
    return {};
  }

  // ---- Redraw ----

  std::expected<void, Error> draw() {
    if (gpu::DEVICE_LOST.load()) {
      return std::unexpected(Error(std::string(t(kDeviceLost))));
    }
    if (loading_) {
      return loading_frame();
    }
    if (!live_ || !live_->renderer) {
      return {};
    }
    live_->last_frame = now();
    auto reached = live_->frame->frame(*live_->renderer);
    if (!reached) {
      return std::unexpected(std::move(reached.error()));
    }
    if (*reached && !live_->window_shown && !exiting_) {
      SDL_ShowWindow(live_->window.get());
      live_->window_shown = true;
    }
    return {};
  }

  Args args_;
  zarn_config::Config config_;
  env::Env env_;
  std::shared_ptr<SDL_Window> window_;
  std::optional<Live> live_;
  std::optional<ActiveLoad> loading_;
  std::optional<Error> error_;
  bool exiting_ = false;
  bool redraw_requested_ = false;
  Wake control_{};
};

}  // namespace

bool wait_for_event(const Wake& control, SDL_Event& event) {
  switch (control.kind) {
    case Wake::Kind::RequestRedraw:
    case Wake::Kind::Draw:
      return SDL_PollEvent(&event) != 0;
    case Wake::Kind::WaitUntil: {
      const auto left = control.at - now();
      if (left <= Nanos::zero()) {
        return SDL_PollEvent(&event) != 0;
      }
      // SDL waits in whole milliseconds: the rest is slept, so a frame is never drawn early.
      const auto whole_ms = std::chrono::duration_cast<std::chrono::milliseconds>(left);
      if (whole_ms.count() > 0 && SDL_WaitEventTimeout(&event, static_cast<int>(whole_ms.count())) != 0) {
        return true;
      }
      std::this_thread::sleep_until(control.at);
      return SDL_PollEvent(&event) != 0;
    }
    case Wake::Kind::Keep:
      return SDL_WaitEvent(&event) != 0;
  }
  return false;
}

std::expected<void, Error> run(Handover handover) {
#if defined(__SANITIZE_ADDRESS__)
  // The software graphics drivers keep state per display connection until the process ends; kept
  // mapped, the leak checker can still name them (and its suppressions match) at exit.
  for (const char* driver : {"libvulkan_lvp.so", "libEGL_mesa.so.0"}) {
    (void)dlopen(driver, RTLD_LAZY | RTLD_NODELETE);
  }
#endif
  const auto env = env::Env::process();
  const auto capture_fps = env.real("ZARN_CAPTURE_FPS", false);
  zarn_render::model::surfaced::WAITS.store(capture_fps && *capture_fps > 0.0F && handover.args.screenshot);

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    return std::unexpected(Error(SDL_GetError()).context("creating the event loop"));
  }
  std::optional<Error> error;
  {
    App app(std::move(handover), env);
    app.resumed();
    SDL_Event event;
    while (!app.exiting()) {
      bool got = wait_for_event(app.control(), event);
      while (got && !app.exiting()) {
        app.window_event(event);
        got = SDL_PollEvent(&event) != 0;
      }
      if (!app.exiting()) {
        app.redraw_requested();
      }
      if (!app.exiting()) {
        app.about_to_wait();
      }
    }
    error = app.take_error();
    if (workers_running() > 0) {
      // A detached worker still runs: end here, so no destructor of a static races it.
      if (error) {
        return std::unexpected(std::move(*error));
      }
      zarn_base::log::logger("zarn_solvane")->flush();
      std::quick_exit(0);
    }
    app.release();
  }
  SDL_Quit();
  if (error) {
    return std::unexpected(std::move(*error));
  }
  return {};
}

}  // namespace zarn_solvane::app
