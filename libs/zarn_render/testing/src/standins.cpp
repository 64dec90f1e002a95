#include "zarn_render/testing/standins.hpp"

#include <fmt/format.h>
#include <utility>

#include "zarn_render/building.hpp"
#include "zarn_render/target.hpp"

namespace zarn_render::testing {

void Journal::log(std::string line) {
  const std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> Journal::lines() const {
  const std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> Journal::starting(std::string_view prefix) const {
  std::vector<std::string> found;
  for (const std::string& line : lines()) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

void Journal::clear() {
  const std::lock_guard lock(mutex_);
  lines_.clear();
}

glm::vec3 StandinWater::body_color(const WaterSettings& /*settings*/) const {
  journal_->log("WaterSurface::body_color");
  return glm::vec3(0.0F, 0.1F, 0.2F);
}

float StandinWater::opacity(const WaterSettings& /*settings*/) const {
  journal_->log("WaterSurface::opacity");
  return 0.8F;
}

void StandinWater::cull(const gpu::Queue& /*queue*/, float /*min_x*/, float /*min_z*/, float /*max_x*/,
                        float /*max_z*/) {
  journal_->log("WaterSurface::cull");
}

void StandinWater::draw_with(const gpu::RenderPass& /*pass*/, parts::WaterPass pipeline,
                             const parts::TerrainGpu& /*terrain*/) const {
  journal_->log(fmt::format("WaterSurface::draw_with {}", static_cast<int>(pipeline)));
}

void StandinWater::draw_skirt(const gpu::RenderPass& /*pass*/, parts::WaterPass pipeline, const sky::SkirtMesh& /*skirt*/,
                              const parts::TerrainGpu& /*terrain*/) const {
  journal_->log(fmt::format("WaterSurface::draw_skirt {}", static_cast<int>(pipeline)));
}

void StandinModels::prepare(const gpu::Device&, const gpu::Queue&, const parts::ModelFrame& frame,
                            const camera::Camera&, const parts::ModelSwitches& switches) {
  journal_->log(fmt::format("ModelRenderer::prepare {} surfaced {} traced {} perspective {}", frame.instances.size(),
                            switches.surfaced, switches.ray_traced, switches.perspective));
}

void StandinModels::draw_with(const gpu::RenderPass&, parts::InstanceSet set, uint32_t mode) const {
  journal_->log(fmt::format("ModelRenderer::draw_with {} {}", static_cast<int>(set), mode));
}

void StandinModels::set_art_style(bool on) { journal_->log(fmt::format("ModelRenderer::set_art_style {}", on)); }

void StandinModels::release_surfaced() { journal_->log("ModelRenderer::release_surfaced"); }

namespace {

using Log = std::shared_ptr<Journal>;

// "Name::new" with the build step in progress, when one is.
std::string constructed(std::string_view name) {
  const std::lock_guard lock(BUILDING.mutex);
  if (BUILDING.step) return fmt::format("{}::new [{}]", name, BUILDING.step->label);
  return fmt::format("{}::new", name);
}

// A 1 x 1 texture standing in for a world map the frame groups bind.
gpu::TextureView small_map(const gpu::Device& device, std::string_view label, WGPUTextureFormat format) {
  return util::Target(device, label, 1, 1, format, 1, WGPUTextureUsage_TextureBinding).view();
}

class Recording {
 public:
  explicit Recording(Log journal) : journal_(std::move(journal)) {}

 protected:
  void log(std::string line) const { journal_->log(std::move(line)); }
  Log journal_;
};

class StandinOcclusion final : public parts::OcclusionMap, Recording {
 public:
  StandinOcclusion(Log journal, const gpu::Device& device)
      : Recording(std::move(journal)), map_(small_map(device, "occlusion stand-in", WGPUTextureFormat_RGBA8Unorm)) {}
  void upload_masks(const gpu::Queue&, std::span<const occlusion::Footprint> footprints) override {
    log(fmt::format("OcclusionMap::upload_masks {}", footprints.size()));
  }
  std::optional<occlusion::MaskSlot> mask(std::size_t) const override { return std::nullopt; }
  bool prepare(const gpu::Device&, const gpu::Queue&, const occlusion::Region&,
               std::vector<occlusion::Occluder>& occluders) override {
    log(fmt::format("OcclusionMap::prepare {}", occluders.size()));
    return !occluders.empty();
  }
  void draw(const gpu::CommandEncoder&) const override { log("OcclusionMap::draw"); }
  gpu::TextureView map() const override { return map_; }

 private:
  gpu::TextureView map_;
};

class StandinClouds final : public parts::CloudShadows, Recording {
 public:
  StandinClouds(Log journal, const gpu::Device& device)
      : Recording(std::move(journal)), map_(small_map(device, "cloud stand-in", WGPUTextureFormat_R8Unorm)) {}
  void prepare(const gpu::Queue&, const clouds::CloudShadowInputs&) override { log("CloudShadows::prepare"); }
  void draw(const gpu::CommandEncoder&) const override { log("CloudShadows::draw"); }
  glm::vec2 centre() const override { return glm::vec2(0.0F); }
  gpu::TextureView map() const override { return map_; }

 private:
  gpu::TextureView map_;
};

class StandinTerrainShadow final : public parts::TerrainShadow, Recording {
 public:
  StandinTerrainShadow(Log journal, const gpu::Device& device, bool refuse_update)
      : Recording(std::move(journal)),
        device_(device),
        map_(small_map(device, "ground stand-in", WGPUTextureFormat_RGBA8Unorm)),
        refuse_update_(refuse_update) {}
  void set_map(const gpu::Device&, const parts::TerrainGpu&, uint32_t width, uint32_t height, float top) override {
    holds_ = true;
    due_ = true;
    top_ = top;
    log(fmt::format("TerrainShadow::set_map {}x{} top {}", width, height, top));
  }
  void set_sea_near(const gpu::Device&, const gpu::Queue&, uint32_t width, uint32_t height,
                    std::span<const uint8_t> nearness) override {
    log(fmt::format("TerrainShadow::set_sea_near {}x{} {} bytes", width, height, nearness.size()));
  }
  void set_top_height(float top) override {
    top_ = top;
    log(fmt::format("TerrainShadow::set_top_height {}", top));
  }
  float top_height() const override { return top_; }
  void invalidate() override {
    due_ = holds_;
    log("TerrainShadow::invalidate");
  }
  bool holds_map() const override { return holds_; }
  bool due() const override { return due_; }
  bool update(const gpu::Queue&, const gpu::CommandEncoder&, terrain_shadow::Light, bool follow) override {
    log(fmt::format("TerrainShadow::update follow {}", follow));
    due_ = false;
    if (refuse_update_) {
      // A buffer mapped for reading cannot also be a uniform: the device refuses it.
      WGPUBufferDescriptor refused{};
      refused.label = gpu::view_of("refused by the device");
      refused.size = 16;
      refused.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_Uniform;
      wgpuBufferRelease(wgpuDeviceCreateBuffer(device_.get(), &refused));
    }
    return false;
  }
  gpu::TextureView ground_map() const override { return map_; }

 private:
  gpu::Device device_;
  gpu::TextureView map_;
  bool refuse_update_;
  float top_ = 0;
  bool holds_ = false;
  bool due_ = false;
};

class StandinRayTracing final : public parts::RayTracing, Recording {
 public:
  StandinRayTracing(Log journal, const gpu::Device& device)
      : Recording(std::move(journal)),
        result_(small_map(device, "traced stand-in", WGPUTextureFormat_RGBA16Float)),
        reflections_(small_map(device, "traced reflections stand-in", WGPUTextureFormat_RGBA16Float)) {}
  bool make_targets(const gpu::Device&, uint32_t width, uint32_t height) override {
    const bool remade = size_ != std::array<uint32_t, 2>{width, height};
    size_ = {width, height};
    log(fmt::format("RayTracing::make_targets {}x{} {}", width, height, remade ? "made" : "kept"));
    return remade;
  }
  bool build_scene(const gpu::CommandEncoder&, const raytrace::SceneView&) override {
    log("RayTracing::build_scene");
    return false;
  }
  void forget_frame() override { log("RayTracing::forget_frame"); }
  gpu::TextureView result() const override { return result_; }
  gpu::TextureView reflections() const override { return reflections_; }

 private:
  gpu::TextureView result_;
  gpu::TextureView reflections_;
  std::array<uint32_t, 2> size_{};
};

// Its mirror pass draws into real 4 x 4 targets.
class StandinReflections final : public parts::Reflections, Recording {
 public:
  StandinReflections(Log journal, const gpu::Device& device)
      : Recording(std::move(journal)),
        colour_(device, "reflection stand-in", 4, 4, WGPUTextureFormat_RGBA16Float, 1, WGPUTextureUsage_RenderAttachment),
        depth_(device, "reflection depth stand-in", 4, 4, WGPUTextureFormat_Depth32Float, 1,
               WGPUTextureUsage_RenderAttachment) {}
  std::optional<std::array<gpu::TextureView, 2>> mirror_views() const override {
    return std::array{colour_.view(), depth_.view()};
  }
  void prepare(const gpu::Device&, uint32_t width, uint32_t height) override {
    log(fmt::format("Reflections::prepare {}x{}", width, height));
  }
  void drop() override { log("Reflections::drop"); }
  void filter(const gpu::CommandEncoder&, const gpu::BindGroup&) const override { log("Reflections::filter"); }
  gpu::BindGroup water_group(bool mirror_ran) const override {
    log(fmt::format("Reflections::water_group {}", mirror_ran));
    return {};
  }

 private:
  util::Target colour_;
  util::Target depth_;
};

class StandinPost final : public parts::Post, Recording {
 public:
  StandinPost(Log journal, const gpu::Device& device, uint32_t width, uint32_t height, uint32_t samples)
      : Recording(std::move(journal)), device_(device), samples_(samples) {
    make(width, height);
  }
  void resize(uint32_t width, uint32_t height) override {
    log(fmt::format("Post::resize {}x{}", width, height));
    if (width != hdr_.width() || height != hdr_.height()) make(width, height);
  }
  void run(const gpu::CommandEncoder&, const gpu::TextureView&, const post::PostFrame& frame) override {
    log(fmt::format("Post::run kind {} picture {}x{} near {:g} far {:g} linear {:g} room {} | mode {} focus {:g} "
                    "blur {:g} band {:g}",
                    frame.kind, frame.picture_width, frame.picture_height, frame.near_or_offset, frame.far_or_scale,
                    frame.linear, frame.room, look_.mode, look_.focus, look_.blur, look_.band));
  }
  post::PostLook& look() override { return look_; }
  parts::SceneTargets targets() const override {
    return {.hdr = &hdr_, .hdr_msaa = msaa_ ? &*msaa_ : nullptr, .depth = &depth_};
  }

 private:
  void make(uint32_t width, uint32_t height) {
    constexpr WGPUTextureUsage kUsage =
        WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopySrc;
    hdr_ = util::Target(device_, "hdr", width, height, parts::kSceneColourFormat, 1, kUsage);
    if (samples_ > 1) {
      msaa_ = util::Target(device_, "hdr msaa", width, height, parts::kSceneColourFormat, samples_,
                           WGPUTextureUsage_RenderAttachment);
    }
    depth_ = util::Target(device_, "depth", width, height, WGPUTextureFormat_Depth32Float, samples_,
                          WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
  }

  gpu::Device device_;
  uint32_t samples_;
  post::PostLook look_;
  util::Target hdr_;
  std::optional<util::Target> msaa_;
  util::Target depth_;
};

class StandinDetail final : public parts::TerrainDetail, Recording {
 public:
  using Recording::Recording;
  terrain_detail::GroundWorld set_world(const gpu::Queue&, std::string_view world,
                                        const terrain::LandMeasures& measures) override {
    log(fmt::format("TerrainDetail::set_world \"{}\" {}", world, measures.land_key));
    return {};
  }
};

class StandinTerrainPipeline final : public parts::TerrainPipeline {};
class StandinWaterPipeline final : public parts::WaterPipeline {};

class StandinSky final : public parts::SkyPipeline, Recording {
 public:
  using Recording::Recording;
  void draw(const gpu::RenderPass&) const override { log("SkyPipeline::draw"); }
};

class StandinSprites final : public parts::SpriteRenderer, Recording {
 public:
  using Recording::Recording;
  void prepare(const gpu::Device&, const gpu::Queue&, std::span<const sprites::SpriteInstance> decals,
               std::span<const sprites::SpriteInstance> billboards, std::span<const sprites::SpriteInstance> additive,
               std::span<const sprites::SpriteInstance> smoke, std::span<const sprites::SpriteInstance> lying) override {
    log(fmt::format("SpriteRenderer::prepare {} {} {} {} {}", decals.size(), billboards.size(), additive.size(),
                    smoke.size(), lying.size()));
  }
  void sort_transparency(const gpu::Device&, const gpu::Queue&, const sprites::Plane&,
                         const std::optional<sprites::Plane>&) override {
    log("SpriteRenderer::sort_transparency");
  }
  void draw(const gpu::RenderPass&, uint32_t layer) const override { log(fmt::format("SpriteRenderer::draw {}", layer)); }
  void draw_reflection(const gpu::RenderPass&, uint32_t layer) const override {
    log(fmt::format("SpriteRenderer::draw_reflection {}", layer));
  }
  std::span<const float> frame_sizes() const override { return sizes; }
  std::vector<float> sizes;
};

class StandinFoliage final : public parts::FoliageRenderer, Recording {
 public:
  using Recording::Recording;
  std::vector<parts::FoliageKind> kinds() const override { return {{.occluder_radius = 8.0F, .half_axes = {0, 8}}}; }
  void prepare(gpu::GuardDevice&, std::span<const foliage::FoliageInstance> instances,
               std::optional<std::array<float, 4>>, bool) override {
    log(fmt::format("FoliageRenderer::prepare {}", instances.size()));
  }
  void draw_with(const gpu::RenderPass&, foliage::Pass set) const override {
    log(fmt::format("FoliageRenderer::draw_with {}", static_cast<int>(set)));
  }
};

class StandinBeams final : public parts::BeamRenderer, Recording {
 public:
  using Recording::Recording;
  void prepare(const gpu::Device&, const gpu::Queue&, std::span<const beams::BeamInstance> beams) override {
    log(fmt::format("BeamRenderer::prepare {}", beams.size()));
  }
  void draw(const gpu::RenderPass&) const override { log("BeamRenderer::draw"); }
  void draw_reflection(const gpu::RenderPass&) const override { log("BeamRenderer::draw_reflection"); }
};

class StandinRings final : public parts::RingRenderer, Recording {
 public:
  using Recording::Recording;
  void prepare(const gpu::Device&, const gpu::Queue&, std::span<const rings::RingInstance> rings) override {
    log(fmt::format("RingRenderer::prepare {}", rings.size()));
  }
  void draw(const gpu::RenderPass&) const override { log("RingRenderer::draw"); }
};

class StandinShields final : public parts::ShieldRenderer, Recording {
 public:
  using Recording::Recording;
  void prepare(const gpu::Device&, const gpu::Queue&, std::span<const shields::ShieldInstance> shields) override {
    log(fmt::format("ShieldRenderer::prepare {}", shields.size()));
  }
  void draw(const gpu::RenderPass&) const override { log("ShieldRenderer::draw"); }
};

class StandinWorldText final : public parts::WorldTextRenderer, Recording {
 public:
  using Recording::Recording;
  void prepare(const gpu::Device&, const gpu::Queue&, std::span<const world_text::GlyphInstance> glyphs) override {
    log(fmt::format("WorldTextRenderer::prepare {}", glyphs.size()));
  }
  void prepare_over(const gpu::Device&, const gpu::TextureView&) override { log("WorldTextRenderer::prepare_over"); }
  void draw(const gpu::RenderPass&) const override { log("WorldTextRenderer::draw"); }
  void draw_over(const gpu::RenderPass&) const override { log("WorldTextRenderer::draw_over"); }
  bool text_over() const override { return false; }
};

class StandinWakes final : public parts::WakeRenderer, Recording {
 public:
  using Recording::Recording;
  void prepare(const gpu::Device&, const gpu::Queue&, const parts::WakeLists&) override {
    log("WakeRenderer::prepare");
  }
  void clear(const gpu::Device&, const gpu::Queue&) override { log("WakeRenderer::clear"); }
  void draw(const gpu::CommandEncoder&, const gpu::TextureView&, const gpu::BindGroup&) const override {
    log("WakeRenderer::draw");
  }
};

class StandinIcons final : public parts::IconRenderer, Recording {
 public:
  using Recording::Recording;
  void prepare(const gpu::Device&, const gpu::Queue&, std::span<const icons::IconInstance> icons, const Mat4&,
               uint32_t width, uint32_t height) override {
    log(fmt::format("IconRenderer::prepare {} {}x{}", icons.size(), width, height));
  }
  void draw(const gpu::CommandEncoder&, const gpu::TextureView&) const override { log("IconRenderer::draw"); }
};

class StandinHeat final : public parts::HeatRenderer, Recording {
 public:
  using Recording::Recording;
  void prepare(const gpu::Device&, const gpu::Queue&, std::span<const heat::HeatSource> sources) override {
    log(fmt::format("HeatRenderer::prepare {}", sources.size()));
  }
  void draw(const gpu::RenderPass&) const override { log("HeatRenderer::draw"); }
  float strength() const override { return 1.0F; }
};

class StandinParticles final : public parts::GpuParticles, Recording {
 public:
  using Recording::Recording;
  void set_ground(const gpu::Device&, const parts::TerrainGpu& terrain) override {
    log(fmt::format("GpuParticles::set_ground {}x{} {} heights", terrain.width(), terrain.height(),
                    terrain.drawn().size()));
  }
  bool prepare(const gpu::Device&, const gpu::Queue&, const gpu_particles::PrepareInput&) override {
    log("GpuParticles::prepare");
    return false;
  }
  void encode(const gpu::CommandEncoder&) override { log("GpuParticles::encode"); }
  void draw_with(const gpu::RenderPass&, uint32_t group, bool reflection) const override {
    log(fmt::format("GpuParticles::draw_with {}{}", group, reflection ? " reflection" : ""));
  }
  void after_submit() override { log("GpuParticles::after_submit"); }
};

class StandinKit final : public parts::CockpitKit {
 public:
  explicit StandinKit(uint32_t samples) : samples_(samples) {}
  uint32_t samples() const override { return samples_; }

 private:
  uint32_t samples_;
};

class StandinCockpit final : public parts::CockpitRenderer, Recording {
 public:
  using Recording::Recording;
  void draw(const parts::CockpitKit&, const gpu::Queue&, const gpu::CommandEncoder&, const gpu::TextureView&,
            const gpu::TextureView*, const camera::Camera&, const parts::CockpitLight&,
            const parts::CockpitState&) override {
    log("CockpitRenderer::draw");
  }
};

// The map's heights kept as the drawn heights; the flags the ground world sets.
class StandinTerrain final : public parts::TerrainGpu, Recording {
 public:
  StandinTerrain(Log journal, const zarn_formats::tnt::TntMap& map)
      : Recording(std::move(journal)),
        width_(map.width),
        height_(map.height),
        heights_(map.heights),
        drawn_(map.heights.begin(), map.heights.end()),
        marks_(map.marks),
        sea_level_(static_cast<float>(map.sea_level)) {}
  uint32_t width() const override { return width_; }
  uint32_t height() const override { return height_; }
  std::span<const uint8_t> heights() const override { return heights_; }
  std::span<const float> drawn() const override { return drawn_; }
  float sea_level() const override { return sea_level_; }
  colour::Linear mean_colour() const override { return {0.25F, 0.5F, 0.75F}; }
  terrain::LandMeasures detail_measures() const override { return {.land_key = 0.5F, .balance = {1, 1, 1}}; }
  std::span<const uint8_t> tile_marks() const override { return marks_; }
  bool below_sea() const override {
    for (uint8_t b : heights_) {
      if (float(b) < sea_level_) return true;
    }
    return false;
  }
  bool detail_weights() const override { return weights_; }
  void set_detail_weights(bool on) override {
    weights_ = on;
    log(fmt::format("TerrainGpu::set_detail_weights {}", on));
  }
  bool space_ground() const override { return space_; }
  void set_space_ground(bool on) override {
    space_ = on;
    log(fmt::format("TerrainGpu::set_space_ground {}", on));
  }
  gpu::TextureView heightmap_view() const override { return {}; }
  void redraw(const gpu::Queue&) override { log("TerrainGpu::redraw"); }
  void set_strands(const gpu::Queue&, bool on) override { log(fmt::format("TerrainGpu::set_strands {}", on)); }
  void cull(const gpu::Queue&, float, float, float, float) override { log("TerrainGpu::cull"); }
  void cull_reflection(const gpu::Queue&, float, float, float, float) override { log("TerrainGpu::cull_reflection"); }
  void draw(const gpu::RenderPass&) const override { log("TerrainGpu::draw"); }
  void draw_prepass(const gpu::RenderPass&) const override { log("TerrainGpu::draw_prepass"); }
  void draw_reflection(const gpu::RenderPass&) const override { log("TerrainGpu::draw_reflection"); }
  void draw_skirt(const gpu::RenderPass&, const sky::SkirtMesh&, bool reflection) const override {
    log(fmt::format("TerrainGpu::draw_skirt{}", reflection ? " reflection" : ""));
  }
  const terrain::HeightField* height_field() const override { return nullptr; }

 private:
  uint32_t width_;
  uint32_t height_;
  std::vector<uint8_t> heights_;
  std::vector<float> drawn_;
  std::vector<uint8_t> marks_;
  float sea_level_;
  bool weights_ = false;
  bool space_ = false;
};

}  // namespace

parts::SceneParts standin_parts(std::shared_ptr<Journal> journal, StandinOptions options) {
  parts::SceneParts p;
  const Log j = std::move(journal);
  p.occlusion = [j](const gpu::Gpu& gpu) {
    j->log(constructed("OcclusionMap"));
    return std::make_unique<StandinOcclusion>(j, gpu.device());
  };
  p.clouds = [j](const gpu::Gpu& gpu) {
    j->log(constructed("CloudShadows"));
    return std::make_unique<StandinClouds>(j, gpu.device());
  };
  p.terrain_shadow = [j, refuse = options.relief_update_refused](const gpu::Gpu& gpu) {
    j->log(constructed("TerrainShadow"));
    return std::make_unique<StandinTerrainShadow>(j, gpu.device(), refuse);
  };
  p.ray_tracing = [j](const gpu::Gpu& gpu) {
    j->log(constructed("RayTracing"));
    return std::make_unique<StandinRayTracing>(j, gpu.device());
  };
  p.reflections = [j](const gpu::Device& device, const gpu::BindGroupLayout&) {
    j->log(constructed("Reflections"));
    return std::make_unique<StandinReflections>(j, device);
  };
  p.post = [j](const gpu::Gpu& gpu, WGPUTextureFormat, uint32_t width, uint32_t height, uint32_t samples) {
    j->log(fmt::format("{} {}x{} {} samples", constructed("Post"), width, height, samples));
    return std::make_unique<StandinPost>(j, gpu.device(), width, height, samples);
  };
  p.detail = [j](const gpu::Device&, const gpu::Queue&) {
    j->log(constructed("TerrainDetail"));
    return std::make_unique<StandinDetail>(j);
  };
  p.terrain_layout = [j](const gpu::Device&) {
    j->log("TerrainPipeline::bind_group_layout");
    return gpu::BindGroupLayout{};
  };
  p.terrain = [j](const gpu::Device&, const gpu::BindGroupLayout&, const gpu::BindGroupLayout&, WGPUTextureFormat,
                  uint32_t, const parts::TerrainDetail&) {
    j->log(constructed("TerrainPipeline"));
    return std::make_unique<StandinTerrainPipeline>();
  };
  p.water = [j](const gpu::Device&, const gpu::BindGroupLayout&, const gpu::BindGroupLayout&,
                const gpu::BindGroupLayout&, WGPUTextureFormat, uint32_t) {
    j->log(constructed("WaterPipeline"));
    return std::make_unique<StandinWaterPipeline>();
  };
  p.sky = [j](const gpu::Device&, const gpu::BindGroupLayout&, WGPUTextureFormat, uint32_t) {
    j->log(constructed("SkyPipeline"));
    return std::make_unique<StandinSky>(j);
  };
  p.sprites = [j, sizes = options.sprite_frame_sizes](const gpu::Device&, const gpu::BindGroupLayout&,
                                                     WGPUTextureFormat, uint32_t) {
    j->log(constructed("SpriteRenderer"));
    auto made = std::make_unique<StandinSprites>(j);
    made->sizes = sizes;
    return made;
  };
  p.foliage = [j, error = options.foliage_error](const gpu::Gpu&, const gpu::BindGroupLayout&, WGPUTextureFormat,
                                                 uint32_t) -> std::expected<parts::Made<parts::FoliageRenderer>, std::string> {
    j->log(constructed("FoliageRenderer"));
    if (error) return std::unexpected(*error);
    return std::make_unique<StandinFoliage>(j);
  };
  p.beams = [j](const gpu::Device&, const gpu::BindGroupLayout&, WGPUTextureFormat, uint32_t) {
    j->log(constructed("BeamRenderer"));
    return std::make_unique<StandinBeams>(j);
  };
  p.rings = [j](const gpu::Device&, const gpu::BindGroupLayout&, WGPUTextureFormat, uint32_t) {
    j->log(constructed("RingRenderer"));
    return std::make_unique<StandinRings>(j);
  };
  p.shields = [j](const gpu::Device&, const gpu::BindGroupLayout&, WGPUTextureFormat, uint32_t) {
    j->log(constructed("ShieldRenderer"));
    return std::make_unique<StandinShields>(j);
  };
  p.world_text = [j](const gpu::Device&, const gpu::Queue&, const gpu::BindGroupLayout&, WGPUTextureFormat, uint32_t) {
    j->log(constructed("WorldTextRenderer"));
    return std::make_unique<StandinWorldText>(j);
  };
  p.wakes = [j](const gpu::Device&, const gpu::BindGroupLayout&) {
    j->log(constructed("WakeRenderer"));
    return std::make_unique<StandinWakes>(j);
  };
  p.icons = [j](const gpu::Device&, WGPUTextureFormat) {
    j->log(constructed("IconRenderer"));
    return std::make_unique<StandinIcons>(j);
  };
  p.heat = [j](const gpu::Device&, const gpu::BindGroupLayout&, WGPUTextureFormat, uint32_t) {
    j->log(constructed("HeatRenderer"));
    return std::make_unique<StandinHeat>(j);
  };
  p.particles = [j](const gpu::Gpu&, const gpu::BindGroupLayout&, WGPUTextureFormat, uint32_t) {
    j->log(constructed("GpuParticles"));
    return std::make_unique<StandinParticles>(j);
  };
  p.fits = [j, message = options.fits_message](const zarn_formats::tnt::TntMap&, uint32_t) {
    j->log("TerrainGpu::fits");
    return message;
  };
  p.terrain_gpu = [j](const gpu::Device&, const gpu::Queue&, const parts::TerrainPipeline&,
                      const zarn_formats::tnt::TntMap& map,
                      const zarn_formats::image::Palette&) -> std::expected<parts::Made<parts::TerrainGpu>, std::string> {
    j->log(fmt::format("TerrainGpu::new {}x{}", map.width, map.height));
    return std::make_unique<StandinTerrain>(j, map);
  };
  p.water_surface = [j, liquid = options.water_liquid, chunks = options.water_chunks](
                        const gpu::Device&, const parts::TerrainGpu& terrain, const zarn_formats::tnt::TntMap&,
                        const zarn_formats::image::Palette&) -> parts::Made<parts::WaterSurface> {
    j->log("WaterSurface::new");
    if (!terrain.below_sea()) return nullptr;
    return std::make_unique<StandinWater>(j, liquid, chunks);
  };
  p.models = [j](const gpu::Gpu&, const gpu::BindGroupLayout&, uint32_t samples,
                 model::TextureLibrary&&) -> std::expected<parts::Made<parts::ModelRenderer>, std::string> {
    j->log(fmt::format("{} {} samples", constructed("ModelRenderer"), samples));
    return std::make_unique<StandinModels>(j);
  };
  p.cockpit_kit = [j, invalid = options.cockpit_kit_invalid](const gpu::Device& device, const gpu::Queue&,
                                                             uint32_t samples) -> parts::Made<parts::CockpitKit> {
    j->log(fmt::format("CockpitKit::new {} samples", samples));
    if (invalid) {
      // A buffer mapped for reading cannot also be a uniform: the device refuses it.
      WGPUBufferDescriptor refused{};
      refused.label = gpu::view_of("refused by the device");
      refused.size = 16;
      refused.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_Uniform;
      wgpuBufferRelease(wgpuDeviceCreateBuffer(device.get(), &refused));
    }
    return std::make_unique<StandinKit>(samples);
  };
  p.cockpit = [j](const gpu::Device&, const parts::CockpitModel& model,
                  const parts::CockpitKit&) -> parts::Made<parts::CockpitRenderer> {
    j->log(fmt::format("CockpitRenderer::new {}", model.kind));
    return std::make_unique<StandinCockpit>(j);
  };
  return p;
}

}  // namespace zarn_render::testing
