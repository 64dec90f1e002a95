// Thin adapters joining the renderer's own sub-renderers to the interfaces the renderer holds them by.
#include <memory>
#include <utility>

#include "zarn_render/beams.hpp"
#include "zarn_render/clouds.hpp"
#include "zarn_render/foliage_gpu.hpp"
#include "zarn_render/gpu_particles.hpp"
#include "zarn_render/heat.hpp"
#include "zarn_render/icons.hpp"
#include "zarn_render/model_renderer.hpp"
#include "zarn_render/occlusion_gpu.hpp"
#include "zarn_render/post.hpp"
#include "zarn_render/reflection.hpp"
#include "zarn_render/rings.hpp"
#include "zarn_render/scene_parts.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/shields.hpp"
#include "zarn_render/sky_pass.hpp"
#include "zarn_render/sprite_renderer.hpp"
#include "zarn_render/terrain_detail_gpu.hpp"
#include "zarn_render/terrain_gpu.hpp"
#include "zarn_render/terrain_pipeline.hpp"
#include "zarn_render/terrain_shadow_gpu.hpp"
#include "zarn_render/wakes.hpp"
#include "zarn_render/water_surface.hpp"
#include "zarn_render/world_text.hpp"

namespace zarn_render::parts {
namespace {

class LandedOcclusion final : public OcclusionMap {
 public:
  explicit LandedOcclusion(const gpu::Device& device) : map_(device) {}
  void upload_masks(const gpu::Queue& queue, std::span<const occlusion::Footprint> footprints) override {
    map_.upload_masks(queue, footprints);
  }
  bool prepare(const gpu::Device& device, const gpu::Queue& queue, const occlusion::Region& region,
               std::vector<occlusion::Occluder>& occluders) override {
    return map_.prepare(device, queue, region, occluders) > 0;
  }
  std::optional<occlusion::MaskSlot> mask(std::size_t index) const override {
    if (index >= map_.slots().size() || map_.slots()[index].present == 0) return std::nullopt;
    return map_.slots()[index];
  }
  void draw(const gpu::CommandEncoder& encoder) const override { map_.draw(encoder); }
  gpu::TextureView map() const override { return map_.map().view(); }

 private:
  occlusion::OcclusionMap map_;
};

class LandedClouds final : public CloudShadows {
 public:
  explicit LandedClouds(const gpu::Gpu& gpu) : clouds_(clouds::CloudShadows::create(gpu)) {}
  void prepare(const gpu::Queue& queue, const clouds::CloudShadowInputs& inputs) override {
    clouds_.prepare(queue, inputs);
  }
  void draw(const gpu::CommandEncoder& encoder) const override { clouds_.draw(encoder); }
  glm::vec2 centre() const override { return clouds_.centre(); }
  gpu::TextureView map() const override { return clouds_.target().view(); }

 private:
  clouds::CloudShadows clouds_;
};

class LandedTerrainShadow final : public TerrainShadow {
 public:
  explicit LandedTerrainShadow(const gpu::Device& device) : shadow_(device) {}
  void set_map(const gpu::Device& device, const TerrainGpu& terrain, uint32_t width, uint32_t height,
               float top_height) override {
    device_ = device;
    heightmap_ = terrain.heightmap_view();
    width_ = width;
    height_ = height;
    top_ = top_height;
    holds_ = true;
    due_ = true;
    shadow_.set_map(device, heightmap_, width, height, top_height);
  }
  void set_sea_near(const gpu::Device& device, const gpu::Queue& queue, uint32_t width, uint32_t height,
                    std::span<const uint8_t> nearness) override {
    shadow_.set_sea_near(device, queue, width, height, nearness);
    due_ = holds_;
  }
  void set_top_height(float top_height) override {
    top_ = top_height;
    due_ = holds_;
    // Setting the map again takes the new top and fills everything at the next update.
    if (holds_) shadow_.set_map(device_, heightmap_, width_, height_, top_);
  }
  float top_height() const override { return top_; }
  void invalidate() override {
    shadow_.invalidate();
    due_ = holds_;
  }
  bool holds_map() const override { return holds_; }
  bool due() const override { return due_; }
  bool update(const gpu::Queue& queue, const gpu::CommandEncoder& encoder, terrain_shadow::Light light,
              bool follow) override {
    due_ = false;
    return shadow_.update(queue, encoder, light, follow);
  }
  gpu::TextureView ground_map() const override { return shadow_.ground_map().view(); }

 private:
  terrain_shadow::TerrainShadow shadow_;
  gpu::Device device_;
  gpu::TextureView heightmap_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  float top_ = 0;
  bool holds_ = false;
  // Filled wholly at the next update (not valid since the map or its top height changed).
  bool due_ = false;
};

class LandedReflections final : public Reflections {
 public:
  LandedReflections(const gpu::Device& device, const gpu::BindGroupLayout& layout)
      : reflections_(reflection::Reflections::create(device, layout, util::RAY_TRACED.load())) {}
  void prepare(const gpu::Device& device, uint32_t width, uint32_t height) override {
    reflections_.prepare(device, width, height);
  }
  void drop() override { reflections_.drop(); }
  void filter(const gpu::CommandEncoder& encoder, const gpu::BindGroup& frame_group) const override {
    reflections_.filter(encoder, frame_group);
  }
  gpu::BindGroup water_group(bool mirror_ran) const override { return reflections_.water_group(mirror_ran); }
  std::optional<std::array<gpu::TextureView, 2>> mirror_views() const override {
    if (!reflections_.target()) return std::nullopt;
    return std::array{reflections_.target()->level0, reflections_.target()->depth.view()};
  }

 private:
  reflection::Reflections reflections_;
};

class LandedPost final : public Post {
 public:
  explicit LandedPost(post::Post made) : post_(std::move(made)) {}
  void resize(uint32_t width, uint32_t height) override { post_.resize(width, height); }
  void run(const gpu::CommandEncoder& encoder, const gpu::TextureView& output, const post::PostFrame& frame) override {
    post_.run(encoder, output, frame);
  }
  void run_timed(const gpu::CommandEncoder& encoder, const gpu::TextureView& output, const post::PostFrame& frame,
                 std::optional<timing::Span> bloom, std::optional<timing::Span> composite) override {
    post_.run(encoder, output, frame, bloom, composite);
  }
  post::PostLook& look() override { return post_.look(); }
  SceneTargets targets() const override {
    const post::Sized& sized = post_.sized();
    return {.hdr = &sized.hdr, .hdr_msaa = sized.hdr_msaa ? &*sized.hdr_msaa : nullptr, .depth = &sized.depth};
  }

 private:
  post::Post post_;
};

class LandedDetail final : public TerrainDetail {
 public:
  LandedDetail(const gpu::Device& device, const gpu::Queue& queue) : detail_(device, queue) {}
  terrain_detail::GroundWorld set_world(const gpu::Queue& queue, std::string_view world,
                                        const terrain::LandMeasures& measures) override {
    return detail_.set_world(queue, world, measures.balance, measures.land_key);
  }
  const terrain_detail::TerrainDetail& landed() const { return detail_; }

 private:
  terrain_detail::TerrainDetail detail_;
};

class LandedTerrainPipeline final : public TerrainPipeline {
 public:
  explicit LandedTerrainPipeline(terrain::TerrainPipeline pipeline) : pipeline_(std::move(pipeline)) {}
  const terrain::TerrainPipeline& landed() const { return pipeline_; }

 private:
  terrain::TerrainPipeline pipeline_;
};

class LandedTerrain final : public TerrainGpu {
 public:
  LandedTerrain(terrain::TerrainGpu terrain, terrain::TerrainPipeline pipeline, std::vector<uint8_t> marks)
      : terrain_(std::move(terrain)), pipeline_(std::move(pipeline)), marks_(std::move(marks)) {}
  uint32_t width() const override { return terrain_.field().width; }
  uint32_t height() const override { return terrain_.field().height; }
  std::span<const uint8_t> heights() const override { return terrain_.field().raw; }
  std::span<const float> drawn() const override { return terrain_.field().drawn; }
  float sea_level() const override { return terrain_.field().sea_level; }
  colour::Linear mean_colour() const override { return terrain_.mean_colour(); }
  terrain::LandMeasures detail_measures() const override { return terrain_.land(); }
  std::span<const uint8_t> tile_marks() const override { return marks_; }
  bool below_sea() const override { return terrain_.has_sea(); }
  bool detail_weights() const override { return terrain_.metal_walls(); }
  void set_detail_weights(bool on) override { terrain_.set_metal_walls(on); }
  bool space_ground() const override { return terrain_.space(); }
  void set_space_ground(bool on) override { terrain_.set_space(on); }
  gpu::TextureView heightmap_view() const override { return terrain_.heightmap_view(); }
  const terrain::HeightField* height_field() const override { return &terrain_.field(); }
  void redraw(const gpu::Queue& queue) override { terrain_.redraw(queue); }
  void set_strands(const gpu::Queue& queue, bool on) override { terrain_.set_strands(queue, on); }
  void cull(const gpu::Queue& queue, float min_x, float min_z, float max_x, float max_z) override {
    terrain_.cull(queue, min_x, min_z, max_x, max_z);
  }
  void cull_reflection(const gpu::Queue& queue, float min_x, float min_z, float max_x, float max_z) override {
    terrain_.cull_reflection(queue, min_x, min_z, max_x, max_z);
  }
  void draw(const gpu::RenderPass& pass) const override { terrain_.draw(pass, pipeline_); }
  void draw_prepass(const gpu::RenderPass& pass) const override { terrain_.draw_prepass(pass, pipeline_); }
  void draw_reflection(const gpu::RenderPass& pass) const override { terrain_.draw_reflection(pass, pipeline_); }
  void draw_skirt(const gpu::RenderPass& pass, const sky::SkirtMesh& skirt, bool reflection) const override {
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 2, pipeline_.detail_group().get(), 0, nullptr);
    skirt.draw(pass, reflection ? pipeline_.skirt_reflection() : pipeline_.skirt(), terrain_.bind_group());
  }
  const terrain::TerrainGpu& landed() const { return terrain_; }

 private:
  terrain::TerrainGpu terrain_;
  terrain::TerrainPipeline pipeline_;
  std::vector<uint8_t> marks_;
};

class LandedSky final : public SkyPipeline {
 public:
  explicit LandedSky(sky::SkyPipeline sky) : sky_(std::move(sky)) {}
  void draw(const gpu::RenderPass& pass) const override { sky_.draw(pass); }

 private:
  sky::SkyPipeline sky_;
};

class LandedSprites final : public SpriteRenderer {
 public:
  LandedSprites(const gpu::Device& device, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
                uint32_t samples)
      : sprites_(device, layout, format, samples) {}
  void prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const sprites::SpriteInstance> decals,
               std::span<const sprites::SpriteInstance> billboards, std::span<const sprites::SpriteInstance> additive,
               std::span<const sprites::SpriteInstance> smoke, std::span<const sprites::SpriteInstance> lying) override {
    sprites_.prepare(device, queue, decals, billboards, additive, smoke, lying);
  }
  void sort_transparency(const gpu::Device& device, const gpu::Queue& queue, const sprites::Plane& plane,
                         const std::optional<sprites::Plane>& mirrored) override {
    sprites_.sort_transparency(device, queue, plane, mirrored);
  }
  void draw(const gpu::RenderPass& pass, uint32_t layer) const override { sprites_.draw(pass, layer); }
  void draw_reflection(const gpu::RenderPass& pass, uint32_t layer) const override {
    sprites_.draw_reflection(pass, layer);
  }
  // A frame's size is the larger of its drawn width and height.
  std::span<const float> frame_sizes() const override {
    const std::vector<sprites::SpriteFrame>& frames = sprites_.atlas().frames();
    sizes_.resize(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) sizes_[i] = std::max(frames[i].geom[0], frames[i].geom[1]);
    return sizes_;
  }

 private:
  sprites::SpriteRenderer sprites_;
  mutable std::vector<float> sizes_;
};

class LandedFoliage final : public FoliageRenderer {
 public:
  explicit LandedFoliage(foliage::FoliageRenderer foliage) : foliage_(std::move(foliage)) {}
  std::vector<FoliageKind> kinds() const override {
    std::vector<FoliageKind> kinds;
    kinds.reserve(foliage_.models().size());
    for (const foliage::FoliageModel& model : foliage_.models()) {
      kinds.push_back({.occluder_radius = model.contact, .half_axes = {model.length, model.breadth}});
    }
    return kinds;
  }
  void prepare(gpu::GuardDevice& device, std::span<const foliage::FoliageInstance> instances,
               std::optional<std::array<float, 4>> sight, bool full_shadows) override {
    foliage_.prepare(device, instances, sight, full_shadows);
  }
  void draw_with(const gpu::RenderPass& pass, foliage::Pass set) const override {
    const foliage::FoliagePipelines& p = foliage_.pipelines();
    switch (set) {
      case foliage::Pass::Scene:
        foliage_.draw_with(pass, p.opaque, p.cutout, foliage_.batches(set));
        break;
      case foliage::Pass::Reflection:
        foliage_.draw_with(pass, p.opaque_reflection, p.cutout_reflection, foliage_.batches(set));
        break;
      case foliage::Pass::Shadow:
        foliage_.draw_with(pass, p.shadow, p.shadow_cutout, foliage_.batches(set));
        break;
    }
  }

 private:
  foliage::FoliageRenderer foliage_;
};

class LandedBeams final : public BeamRenderer {
 public:
  LandedBeams(const gpu::Device& device, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
              uint32_t samples)
      : beams_(device, layout, format, samples) {}
  void prepare(const gpu::Device& device, const gpu::Queue& queue,
               std::span<const beams::BeamInstance> beams) override {
    beams_.prepare(device, queue, beams);
  }
  void draw(const gpu::RenderPass& pass) const override { beams_.draw(pass); }
  void draw_reflection(const gpu::RenderPass& pass) const override { beams_.draw_reflection(pass); }

 private:
  beams::BeamRenderer beams_;
};

class LandedRings final : public RingRenderer {
 public:
  LandedRings(const gpu::Device& device, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
              uint32_t samples)
      : rings_(device, layout, format, samples) {}
  void prepare(const gpu::Device& device, const gpu::Queue& queue,
               std::span<const rings::RingInstance> rings) override {
    rings_.prepare(device, queue, rings);
  }
  void draw(const gpu::RenderPass& pass) const override { rings_.draw(pass); }

 private:
  rings::RingRenderer rings_;
};

class LandedShields final : public ShieldRenderer {
 public:
  LandedShields(const gpu::Device& device, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
                uint32_t samples)
      : shields_(device, layout, format, samples) {}
  void prepare(const gpu::Device& device, const gpu::Queue& queue,
               std::span<const shields::ShieldInstance> shields) override {
    shields_.prepare(device, queue, shields);
  }
  void draw(const gpu::RenderPass& pass) const override { shields_.draw(pass); }

 private:
  shields::ShieldRenderer shields_;
};

class LandedHeat final : public HeatRenderer {
 public:
  LandedHeat(const gpu::Device& device, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
             uint32_t samples)
      : heat_(device, layout, format, samples) {}
  void prepare(const gpu::Device& device, const gpu::Queue& queue,
               std::span<const heat::HeatSource> sources) override {
    heat_.prepare(device, queue, sources);
  }
  void draw(const gpu::RenderPass& pass) const override { heat_.draw(pass); }
  // The columns carry each source's own strength: the haze as a whole is drawn at full strength.
  float strength() const override { return 1.0F; }

 private:
  heat::HeatRenderer heat_;
};

class LandedIcons final : public IconRenderer {
 public:
  LandedIcons(const gpu::Device& device, WGPUTextureFormat format) : icons_(device, format) {}
  void prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const icons::IconInstance> icons,
               const Mat4& view_proj, uint32_t width, uint32_t height) override {
    icons_.prepare(device, queue, icons, view_proj, width, height);
  }
  void draw(const gpu::CommandEncoder& encoder, const gpu::TextureView& target) const override {
    icons_.draw(encoder, target);
  }

 private:
  icons::IconRenderer icons_;
};

class LandedWorldText final : public WorldTextRenderer {
 public:
  LandedWorldText(const gpu::Device& device, const gpu::Queue& queue, const gpu::BindGroupLayout& layout,
                  WGPUTextureFormat format, uint32_t samples)
      : text_(device, queue, layout, format, samples) {}
  void prepare(const gpu::Device& device, const gpu::Queue& queue,
               std::span<const world_text::GlyphInstance> glyphs) override {
    text_.prepare(device, queue, glyphs);
  }
  void prepare_over(const gpu::Device& device, const gpu::TextureView& scene_depth) override {
    text_.prepare_over(device, scene_depth);
  }
  void draw(const gpu::RenderPass& pass) const override { text_.draw(pass); }
  void draw_over(const gpu::RenderPass& pass) const override { text_.draw_over(pass); }
  bool text_over() const override { return text_.text_over(); }

 private:
  world_text::WorldTextRenderer text_;
};

// The water's pipelines, shared with the water surfaces made after them, which draw with whichever
// pipelines are current.
using WaterPipelineSlot = std::shared_ptr<std::weak_ptr<const water::WaterPipeline>>;

class LandedWaterPipeline final : public WaterPipeline {
 public:
  explicit LandedWaterPipeline(std::shared_ptr<const water::WaterPipeline> pipeline)
      : pipeline_(std::move(pipeline)) {}

 private:
  std::shared_ptr<const water::WaterPipeline> pipeline_;
};

class LandedWaterSurface final : public WaterSurface {
 public:
  LandedWaterSurface(water::WaterSurface surface, WaterPipelineSlot pipelines)
      : surface_(std::move(surface)), pipelines_(std::move(pipelines)) {}
  bool liquid_known() const override { return surface_.painted().has_value(); }
  uint8_t liquid() const override {
    return surface_.painted() ? uint8_t(surface_.painted()->fluid) : uint8_t(water::Fluid::Water);
  }
  bool sea_bed_measured() const override { return surface_.painted().has_value(); }
  bool beach_found() const override { return surface_.painted() && surface_.painted()->shore; }
  glm::vec3 painted_water() const override {
    if (!surface_.painted()) return glm::vec3(0.0F);
    const auto& c = surface_.painted()->sea;
    return {c[0], c[1], c[2]};
  }
  glm::vec3 painted_beach() const override {
    if (!surface_.painted() || !surface_.painted()->shore) return glm::vec3(0.0F);
    const auto& c = *surface_.painted()->shore;
    return {c[0], c[1], c[2]};
  }
  glm::vec3 body_color(const WaterSettings& settings) const override {
    const auto c = surface_.body_color(settings);
    return {c[0], c[1], c[2]};
  }
  float opacity(const WaterSettings& settings) const override { return surface_.opacity(settings); }
  void cull(const gpu::Queue& queue, float min_x, float min_z, float max_x, float max_z) override {
    surface_.cull(queue, min_x, min_z, max_x, max_z);
  }
  uint32_t chunk_count() const override { return surface_.visible_count(); }
  void draw_with(const gpu::RenderPass& pass, WaterPass pipeline, const TerrainGpu& terrain) const override {
    const auto* landed = dynamic_cast<const LandedTerrain*>(&terrain);
    const auto pipelines = pipelines_->lock();
    if (landed == nullptr || !pipelines) return;
    surface_.draw_with(pass, pipelines->pipelines()[size_t(pipeline)], landed->landed());
  }
  void draw_skirt(const gpu::RenderPass& pass, WaterPass pipeline, const sky::SkirtMesh& skirt,
                  const TerrainGpu& terrain) const override {
    const auto* landed = dynamic_cast<const LandedTerrain*>(&terrain);
    const auto pipelines = pipelines_->lock();
    if (landed == nullptr || !pipelines) return;
    skirt.draw(pass, pipelines->pipelines()[size_t(pipeline)], landed->landed().bind_group());
  }

 private:
  water::WaterSurface surface_;
  WaterPipelineSlot pipelines_;
};

class LandedWakes final : public WakeRenderer {
 public:
  LandedWakes(const gpu::Device& device, const gpu::BindGroupLayout& layout) : wakes_(device, layout) {}
  void prepare(const gpu::Device& device, const gpu::Queue& queue, const WakeLists& wakes) override {
    wakes_.prepare(device, queue, wakes.points, wakes.tracks);
  }
  void clear(const gpu::Device& device, const gpu::Queue& queue) override { wakes_.prepare(device, queue, {}, {}); }
  void draw(const gpu::CommandEncoder& encoder, const gpu::TextureView& wake_map,
            const gpu::BindGroup& frame_group) const override {
    wakes_.draw(encoder, wake_map, frame_group);
  }

 private:
  wakes::WakeRenderer wakes_;
};

class LandedParticles final : public GpuParticles {
 public:
  LandedParticles(const gpu::Gpu& gpu, const gpu::BindGroupLayout& layout, WGPUTextureFormat format, uint32_t samples)
      : particles_(gpu.instance(), gpu.device(), gpu.queue(), layout, format, samples) {}
  void set_ground(const gpu::Device& device, const TerrainGpu& terrain) override {
    particles_.set_ground(device, terrain.heightmap_view(), std::nullopt);
  }
  bool prepare(const gpu::Device& device, const gpu::Queue& queue, const gpu_particles::PrepareInput& input) override {
    return particles_.prepare(device, queue, input);
  }
  void encode(const gpu::CommandEncoder& encoder) override { particles_.encode(encoder); }
  void encode_timed(const gpu::CommandEncoder& encoder, std::optional<timing::Span> span) override {
    if (!span) {
      particles_.encode(encoder);
      return;
    }
    const WGPUPassTimestampWrites writes = span->writes();
    particles_.encode(encoder, &writes);
  }
  void drop_bursts() override { particles_.drop_bursts(); }
  void draw_with(const gpu::RenderPass& pass, uint32_t group, bool reflection) const override {
    const bool additive = group == 1;
    const gpu::RenderPipeline& pipeline =
        additive ? (reflection ? particles_.additive_reflection_pipeline() : particles_.additive_pipeline())
                 : (reflection ? particles_.alpha_reflection_pipeline() : particles_.alpha_pipeline());
    particles_.draw_with(pass, additive, pipeline, reflection ? 1 : 0);
  }
  void after_submit() override { particles_.after_submit(); }

 private:
  gpu_particles::GpuParticles particles_;
};

// The model renderer draws every set with the pipeline of the pass; the reflection draws detail
// variants as their base models.
class LandedModels final : public ModelRenderer {
 public:
  explicit LandedModels(model::ModelRenderer models) : models_(std::move(models)) {}
  void prepare(const gpu::Device&, const gpu::Queue&, const ModelFrame& frame, const camera::Camera& camera,
               const ModelSwitches& switches) override {
    models_.prepare(frame.instances, &camera, switches.ray_traced);
  }
  bool empty(InstanceSet) const override { return models_.prepared().draws.empty(); }
  void draw_with(const gpu::RenderPass& pass, InstanceSet set, uint32_t mode) const override {
    const model::ModelPipelines& p = models_.pipelines();
    const gpu::RenderPipeline* pipeline = mode == 1 ? &p.reflection : &p.scene;
    if (set == InstanceSet::Shadow) pipeline = &p.shadow;
    if (set == InstanceSet::Prepass) {
      if (!p.depth_prepass) return;
      pipeline = &*p.depth_prepass;
    }
    models_.draw_with(pass, *pipeline, set == InstanceSet::Reflection);
  }
  void set_art_style(bool on) override { art_style_ = on; }
  bool surfaced_available() const override { return true; }
  bool uses_surfaced() const override { return !models_.library().materials.empty(); }
  void release_surfaced() override { models_.surface_textures().release(); }
  std::span<const occlusion::Footprint> footprints() const override {
    const auto& infos = models_.library().models;
    if (footprints_.size() != infos.size()) {
      footprints_.clear();
      for (const model::ModelInfo& info : infos) footprints_.push_back(info.footprint);
    }
    return footprints_;
  }
  std::span<const model::ContactCaster> casters() const override { return models_.casters(); }
  std::array<uint64_t, 2> library_bytes() const override {
    const model::ModelLibrary& library = models_.library();
    return {library.vertices.size() * sizeof(model::ModelVertex), library.indices.size() * sizeof(uint32_t)};
  }
  raytrace::SceneView traced_view() const override;

 private:
  model::ModelRenderer models_;
  bool art_style_ = false;
  mutable std::vector<occlusion::Footprint> footprints_;
  mutable std::vector<raytrace::TracedModel> traced_models_;
  mutable std::vector<raytrace::InstanceGroup> groups_;
  mutable std::vector<raytrace::SourceInstance> instances_;
};

// Bits 0-7 of a record's team word are its colour slot, bits 24-31 how far it is burnt (its lights
// go out with it); a hologram fades in with its built share.
raytrace::SceneView LandedModels::traced_view() const {
  constexpr uint32_t kTeamMask = 0xFF;
  constexpr unsigned kBurntShift = 24;
  const model::ModelLibrary& library = models_.library();
  if (traced_models_.size() != library.models.size()) {
    traced_models_.clear();
    for (uint32_t m = 0; m < library.models.size(); ++m) {
      const model::ModelInfo& info = library.models[m];
      raytrace::TracedModel traced{.first_vertex = int32_t(info.base_vertex), .pieces = {}};
      for (uint32_t p = 0; p < info.pieces.size(); ++p) {
        traced.pieces.push_back({.first_index = info.pieces[p].first_index,
                                 .index_count = info.pieces[p].index_count,
                                 .vertex_count = library.piece_vertex_count(m, p)});
      }
      traced_models_.push_back(std::move(traced));
    }
  }
  const model::PreparedModels& prepared = models_.prepared();
  groups_.clear();
  for (const model::ModelDraw& draw : prepared.draws) {
    groups_.push_back({.one_piece = draw.kind == model::DrawKind::Piece,
                       .piece = draw.piece,
                       .model = draw.model,
                       .first = draw.first,
                       .count = draw.count});
  }
  instances_.clear();
  for (const model::ModelInstance& record : prepared.records) {
    instances_.push_back({.matrix_base = record.matrix_base,
                          .flags = record.flags,
                          .opacity = record.build,
                          .travel = record.travel,
                          .player = record.team & kTeamMask,
                          .lights_out = record.team >> kBurntShift,
                          .play_mask = (uint64_t{record.playing[1]} << 32) | record.playing[0]});
  }
  const std::span<const model::Affine> kept = models_.kept_matrices();
  static_assert(sizeof(model::Affine) == sizeof(raytrace::Matrix34));
  const std::span<const raytrace::Matrix34> matrices(reinterpret_cast<const raytrace::Matrix34*>(kept.data()),
                                                     kept.size());
  return {groups_, instances_, matrices, traced_models_, bool(models_.buffers().vertices)};
}

}  // namespace

SceneParts landed_parts() {
  SceneParts p;
  const auto slot = std::make_shared<std::weak_ptr<const water::WaterPipeline>>();
  p.occlusion = [](const gpu::Gpu& gpu) { return std::make_unique<LandedOcclusion>(gpu.device()); };
  p.clouds = [](const gpu::Gpu& gpu) { return std::make_unique<LandedClouds>(gpu); };
  p.terrain_shadow = [](const gpu::Gpu& gpu) { return std::make_unique<LandedTerrainShadow>(gpu.device()); };
  p.reflections = [](const gpu::Device& device, const gpu::BindGroupLayout& layout) {
    return std::make_unique<LandedReflections>(device, layout);
  };
  p.post = [](const gpu::Gpu& gpu, WGPUTextureFormat surface, uint32_t width, uint32_t height, uint32_t samples) {
    return std::make_unique<LandedPost>(post::Post::create(gpu, surface, width, height, samples));
  };
  p.detail = [](const gpu::Device& device, const gpu::Queue& queue) {
    return std::make_unique<LandedDetail>(device, queue);
  };
  p.terrain_layout = [](const gpu::Device& device) { return terrain::TerrainPipeline::bind_group_layout(device); };
  p.terrain = [](const gpu::Device& device, const gpu::BindGroupLayout& layout,
                 const gpu::BindGroupLayout& terrain_layout, WGPUTextureFormat format, uint32_t samples,
                 const TerrainDetail& detail) -> Made<TerrainPipeline> {
    const auto* landed = dynamic_cast<const LandedDetail*>(&detail);
    const gpu::BindGroupLayout detail_layout = landed != nullptr ? landed->landed().layout() : gpu::BindGroupLayout{};
    const gpu::BindGroup detail_group = landed != nullptr ? landed->landed().bind_group() : gpu::BindGroup{};
    return std::make_unique<LandedTerrainPipeline>(terrain::TerrainPipeline::create(
        device, layout, terrain_layout, detail_layout, detail_group, format, samples));
  };
  p.sky = [](const gpu::Device& device, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
             uint32_t samples) {
    return std::make_unique<LandedSky>(sky::SkyPipeline::create(device, layout, format, samples, util::RAY_TRACED.load()));
  };
  p.sprites = [](const gpu::Device& device, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
                 uint32_t samples) { return std::make_unique<LandedSprites>(device, layout, format, samples); };
  p.foliage = [](const gpu::Gpu& gpu, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
                 uint32_t samples) -> std::expected<Made<FoliageRenderer>, std::string> {
    gpu::GuardDevice guard(gpu.instance(), gpu.device(), gpu.queue());
    auto made = foliage::FoliageRenderer::make(guard, layout, format, samples);
    if (!made) return std::unexpected(std::move(made.error()));
    return std::make_unique<LandedFoliage>(std::move(*made));
  };
  p.beams = [](const gpu::Device& device, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
               uint32_t samples) { return std::make_unique<LandedBeams>(device, layout, format, samples); };
  p.rings = [](const gpu::Device& device, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
               uint32_t samples) { return std::make_unique<LandedRings>(device, layout, format, samples); };
  p.shields = [](const gpu::Device& device, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
                 uint32_t samples) { return std::make_unique<LandedShields>(device, layout, format, samples); };
  p.world_text = [](const gpu::Device& device, const gpu::Queue& queue, const gpu::BindGroupLayout& layout,
                    WGPUTextureFormat format, uint32_t samples) {
    return std::make_unique<LandedWorldText>(device, queue, layout, format, samples);
  };
  p.icons = [](const gpu::Device& device, WGPUTextureFormat surface) {
    return std::make_unique<LandedIcons>(device, surface);
  };
  p.heat = [](const gpu::Device& device, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
              uint32_t samples) { return std::make_unique<LandedHeat>(device, layout, format, samples); };
  p.fits = [](const zarn_formats::tnt::TntMap& map, uint32_t largest_side) {
    return terrain::TerrainGpu::fits(map, largest_side);
  };
  p.terrain_gpu = [](const gpu::Device& device, const gpu::Queue& queue, const TerrainPipeline& pipeline,
                     const zarn_formats::tnt::TntMap& map,
                     const zarn_formats::image::Palette& palette) -> std::expected<Made<TerrainGpu>, std::string> {
    const auto* landed = dynamic_cast<const LandedTerrainPipeline*>(&pipeline);
    if (landed == nullptr) return std::unexpected(std::string("the terrain's pipelines are not the renderer's own"));
    auto made = terrain::TerrainGpu::create(device, queue, landed->landed().layout(), map, palette);
    if (!made) return std::unexpected(std::move(made.error()));
    return std::make_unique<LandedTerrain>(std::move(*made), landed->landed(), map.marks);
  };
  p.water_surface = [slot](const gpu::Device& device, const TerrainGpu& terrain, const zarn_formats::tnt::TntMap& map,
                           const zarn_formats::image::Palette& palette) -> Made<WaterSurface> {
    const auto* landed = dynamic_cast<const LandedTerrain*>(&terrain);
    if (landed == nullptr) return nullptr;
    auto surface = water::WaterSurface::create(device, landed->landed(), map, palette);
    if (!surface) return nullptr;
    return std::make_unique<LandedWaterSurface>(std::move(*surface), slot);
  };
  p.water = [slot](const gpu::Device& device, const gpu::BindGroupLayout& layout,
                   const gpu::BindGroupLayout& terrain_layout, const gpu::BindGroupLayout& water_scene_layout,
                   WGPUTextureFormat format, uint32_t samples) -> Made<WaterPipeline> {
    auto pipeline = std::make_shared<const water::WaterPipeline>(water::WaterPipeline::create(
        device, layout, terrain_layout, reflection::Reflections::water_layout(device), water_scene_layout, format,
        samples));
    *slot = pipeline;
    return std::make_unique<LandedWaterPipeline>(std::move(pipeline));
  };
  p.wakes = [](const gpu::Device& device, const gpu::BindGroupLayout& layout) {
    return std::make_unique<LandedWakes>(device, layout);
  };
  p.particles = [](const gpu::Gpu& gpu, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
                   uint32_t samples) { return std::make_unique<LandedParticles>(gpu, layout, format, samples); };
  p.models = [](const gpu::Gpu& gpu, const gpu::BindGroupLayout& layout, uint32_t samples,
                model::TextureLibrary&& textures) -> std::expected<Made<ModelRenderer>, std::string> {
    auto made = model::ModelRenderer::make(gpu, layout, kSceneColourFormat, samples, std::move(textures));
    if (!made) return std::unexpected(std::move(made.error()));
    return std::make_unique<LandedModels>(std::move(*made));
  };
  return p;
}

}  // namespace zarn_render::parts
