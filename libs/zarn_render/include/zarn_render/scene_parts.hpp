// The renderer's sub-renderers as it sees them: one interface per sub-renderer of the terrain and
// world effects, the model library and the stand-alone scenes, with the calls and fields the
// renderer's frame uses, and `SceneParts`, the makers the renderer's construction and map loading
// call, one per sub-renderer they build. `landed_parts()` joins the renderer's own classes through
// thin adapters; recording stand-ins (zarn_render_standins) replace them in tests and benchmarks.
// The makers run on the thread that builds the renderer; the parts then live on the thread that
// owns the renderer.
#pragma once

#include <array>
#include <expected>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "zarn_formats/image.hpp"
#include "zarn_formats/tnt.hpp"
#include "zarn_render/beams.hpp"
#include "zarn_render/camera.hpp"
#include "zarn_render/clouds.hpp"
#include "zarn_render/colour.hpp"
#include "zarn_render/foliage_batches.hpp"
#include "zarn_render/gpu_particles.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/heat.hpp"
#include "zarn_render/icons.hpp"
#include "zarn_render/lighting.hpp"
#include "zarn_render/memory_guard.hpp"
#include "zarn_render/model/batching.hpp"
#include "zarn_render/model_renderer.hpp"
#include "zarn_render/occlusion.hpp"
#include "zarn_render/post.hpp"
#include "zarn_render/raytrace.hpp"
#include "zarn_render/rings.hpp"
#include "zarn_render/scene_prep.hpp"
#include "zarn_render/shields.hpp"
#include "zarn_render/sky_pass.hpp"
#include "zarn_render/sprite_instances.hpp"
#include "zarn_render/terrain_detail.hpp"
#include "zarn_render/terrain_shadow.hpp"
#include "zarn_render/terrain_tiles.hpp"
#include "zarn_render/world_text.hpp"


namespace zarn_render::parts {

// Records of the frame that the owners of the wakes and stand-alone scenes define with their
// renderers.
struct WakeLists;

// What the game gives the room frame: the eye, the point looked at, the time in seconds and the
// depth of field's blur (0 = none).
struct RoomView {
  glm::vec3 eye{0.0F, 1.0F, 0.0F};
  glm::vec3 looked_at{0.0F};
  float time = 0;
  float blur = 0;
};
// What the game gives the space frame: the time in seconds and the picture's fade (1 = shown).
struct SpaceView {
  float time = 0;
  float fade = 1.0F;
};

// The model instances of one frame (their piece matrices borrowed from the game's frame).
struct ModelFrame {
  std::vector<model::DrawInstance> instances;
};
// The switches the frame hands the model renderer with its instances.
struct ModelSwitches {
  bool surfaced = false;    // surfaced textures are shown
  bool ray_traced = false;  // the lighting's ray-tracing switch
  bool perspective = false;
};

// A cockpit model to show: its kind and its binary glTF bytes (borrowed for the call).
struct CockpitModel {
  std::string_view kind;
  std::span<const std::byte> glb;
};
// What the game sets each frame for the cockpit: its pose in the world and its motion.
struct CockpitState {
  glm::mat4 pose{1.0F};
  glm::vec3 velocity{0.0F};
};

// ---- Terrain ----

class TerrainPipeline {
 public:
  virtual ~TerrainPipeline() = default;
};

class TerrainDetail {
 public:
  virtual ~TerrainDetail() = default;
  // Chooses and uploads the world's detail materials from its name and the map's measures; gives
  // the world's detail look (colour grade, ground tint).
  virtual terrain_detail::GroundWorld set_world(const gpu::Queue& queue, std::string_view world,
                                                const terrain::LandMeasures& measures) = 0;
};

// A loaded map's ground on the GPU.
class TerrainGpu {
 public:
  virtual ~TerrainGpu() = default;
  virtual uint32_t width() const = 0;   // height samples across
  virtual uint32_t height() const = 0;  // height samples down
  virtual std::span<const uint8_t> heights() const = 0;
  // The drawn heights (possibly empty).
  virtual std::span<const float> drawn() const = 0;
  virtual float sea_level() const = 0;
  // The mean painted ground colour (linear).
  virtual colour::Linear mean_colour() const = 0;
  virtual terrain::LandMeasures detail_measures() const = 0;
  // One byte per map cell; bit 0 marks ground that space battles reshape.
  virtual std::span<const uint8_t> tile_marks() const = 0;
  // At least one height byte lies strictly below the sea level.
  virtual bool below_sea() const = 0;
  virtual bool detail_weights() const = 0;
  virtual void set_detail_weights(bool on) = 0;
  virtual bool space_ground() const = 0;
  virtual void set_space_ground(bool on) = 0;
  // The ground's heights on the CPU (none where the part keeps none).
  virtual const terrain::HeightField* height_field() const = 0;
  // The heightmap the relief shadow reads (an empty handle where there is none).
  virtual gpu::TextureView heightmap_view() const = 0;

  virtual void redraw(const gpu::Queue& queue) = 0;
  virtual void set_strands(const gpu::Queue& queue, bool on) = 0;
  virtual void cull(const gpu::Queue& queue, float min_x, float min_z, float max_x, float max_z) = 0;
  virtual void cull_reflection(const gpu::Queue& queue, float min_x, float min_z, float max_x, float max_z) = 0;
  virtual void draw(const gpu::RenderPass& pass) const = 0;
  virtual void draw_prepass(const gpu::RenderPass& pass) const = 0;
  virtual void draw_reflection(const gpu::RenderPass& pass) const = 0;
  // The extended ground beyond the map with the terrain's skirt pipeline (or its reflection
  // variant); sets its second group as group 2.
  virtual void draw_skirt(const gpu::RenderPass& pass, const sky::SkirtMesh& skirt, bool reflection) const = 0;
};

// ---- Water ----

class WaterPipeline {
 public:
  virtual ~WaterPipeline() = default;
};

enum class WaterPass : uint8_t { Water, Beyond, LavaHeat, LavaHeatBeyond };

class WaterSurface {
 public:
  virtual ~WaterSurface() = default;
  virtual bool liquid_known() const = 0;
  // 0 water, 1 acid, 2 lava, 3 hidden or none.
  virtual uint8_t liquid() const = 0;
  virtual bool sea_bed_measured() const = 0;
  virtual bool beach_found() const = 0;
  virtual glm::vec3 painted_water() const = 0;
  virtual glm::vec3 painted_beach() const = 0;
  virtual glm::vec3 body_color(const WaterSettings& settings) const = 0;
  virtual float opacity(const WaterSettings& settings) const = 0;
  // Collects the water chunks in view; `chunk_count` gives how many.
  virtual void cull(const gpu::Queue& queue, float min_x, float min_z, float max_x, float max_z) = 0;
  virtual uint32_t chunk_count() const = 0;
  virtual void draw_with(const gpu::RenderPass& pass, WaterPass pipeline, const TerrainGpu& terrain) const = 0;
  // The water beyond the map over the extended ground's mesh, with a beyond-the-map pipeline.
  virtual void draw_skirt(const gpu::RenderPass& pass, WaterPass pipeline, const sky::SkirtMesh& skirt,
                          const TerrainGpu& terrain) const = 0;
};

// ---- Ground maps ----

class TerrainShadow {
 public:
  virtual ~TerrainShadow() = default;
  virtual void set_map(const gpu::Device& device, const TerrainGpu& terrain, uint32_t width, uint32_t height,
                       float top_height) = 0;
  virtual void set_sea_near(const gpu::Device& device, const gpu::Queue& queue, uint32_t width, uint32_t height,
                            std::span<const uint8_t> nearness) = 0;
  // The top height changed after a redraw: computed anew from the next frame on.
  virtual void set_top_height(float top_height) = 0;
  virtual float top_height() const = 0;
  // The next update computes the whole ground map again.
  virtual void invalidate() = 0;
  virtual bool holds_map() const = 0;
  // The next update computes the ground map, wholly or in part (not valid yet, or a region marked).
  virtual bool due() const { return false; }
  virtual bool update(const gpu::Queue& queue, const gpu::CommandEncoder& encoder, terrain_shadow::Light light,
                      bool follow) = 0;
  // The ground map (binding 9 of the frame group).
  virtual gpu::TextureView ground_map() const = 0;
};

class OcclusionMap {
 public:
  virtual ~OcclusionMap() = default;
  virtual void upload_masks(const gpu::Queue& queue, std::span<const occlusion::Footprint> footprints) = 0;
  // The mask of footprint `index` when the atlas holds one.
  virtual std::optional<occlusion::MaskSlot> mask(std::size_t index) const = 0;
  // Whether the map is drawn this frame.
  virtual bool prepare(const gpu::Device& device, const gpu::Queue& queue, const occlusion::Region& region,
                       std::vector<occlusion::Occluder>& occluders) = 0;
  virtual void draw(const gpu::CommandEncoder& encoder) const = 0;
  // The occlusion map (binding 7 of the frame group).
  virtual gpu::TextureView map() const = 0;
};

class CloudShadows {
 public:
  virtual ~CloudShadows() = default;
  virtual void prepare(const gpu::Queue& queue, const clouds::CloudShadowInputs& inputs) = 0;
  virtual void draw(const gpu::CommandEncoder& encoder) const = 0;
  virtual glm::vec2 centre() const = 0;
  // The cloud shadow map (binding 8 of the frame group).
  virtual gpu::TextureView map() const = 0;
};

class RayTracing {
 public:
  virtual ~RayTracing() = default;
  // Makes the frame-size targets when there are none or they have another size; whether it made
  // them (the frame groups are then made anew).
  virtual bool make_targets(const gpu::Device& device, uint32_t width, uint32_t height) = 0;
  // Brings the acceleration structures up to date; whether the scene is complete.
  virtual bool build_scene(const gpu::CommandEncoder& encoder, const raytrace::SceneView& view) = 0;
  // After a failed frame: the structures built in it are built again.
  virtual void forget_frame() = 0;
  // The traced result and reflections (bindings 10 and 11 of the frame group).
  virtual gpu::TextureView result() const = 0;
  virtual gpu::TextureView reflections() const = 0;
};

class Reflections {
 public:
  virtual ~Reflections() = default;
  virtual void prepare(const gpu::Device& device, uint32_t width, uint32_t height) = 0;
  virtual void drop() = 0;
  virtual void filter(const gpu::CommandEncoder& encoder, const gpu::BindGroup& frame_group) const = 0;
  virtual gpu::BindGroup water_group(bool mirror_ran) const = 0;
  // The mirror pass's colour and depth views; none while no target is prepared.
  virtual std::optional<std::array<gpu::TextureView, 2>> mirror_views() const = 0;
};

// The scene's targets at the post size: "hdr", "hdr msaa" (only when multisampled) and "depth".
struct SceneTargets {
  const util::Target* hdr = nullptr;
  const util::Target* hdr_msaa = nullptr;
  const util::Target* depth = nullptr;
};

class Post {
 public:
  virtual ~Post() = default;
  virtual void resize(uint32_t width, uint32_t height) = 0;
  virtual void run(const gpu::CommandEncoder& encoder, const gpu::TextureView& output,
                   const post::PostFrame& frame) = 0;
  // `run` with the bloom and composite passes' timer spans.
  virtual void run_timed(const gpu::CommandEncoder& encoder, const gpu::TextureView& output, const post::PostFrame& frame,
                         std::optional<timing::Span> /*bloom*/, std::optional<timing::Span> /*composite*/) {
    run(encoder, output, frame);
  }
  virtual post::PostLook& look() = 0;
  // None where the part keeps no scene targets.
  virtual SceneTargets targets() const { return {}; }
};

class SkyPipeline {
 public:
  virtual ~SkyPipeline() = default;
  virtual void draw(const gpu::RenderPass& pass) const = 0;
};

// ---- World effects ----

class SpriteRenderer {
 public:
  virtual ~SpriteRenderer() = default;
  virtual void prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const sprites::SpriteInstance> decals,
                       std::span<const sprites::SpriteInstance> billboards, std::span<const sprites::SpriteInstance> additive,
                       std::span<const sprites::SpriteInstance> smoke, std::span<const sprites::SpriteInstance> lying) = 0;
  virtual void sort_transparency(const gpu::Device& device, const gpu::Queue& queue, const sprites::Plane& plane,
                                 const std::optional<sprites::Plane>& mirrored) = 0;
  virtual void draw(const gpu::RenderPass& pass, uint32_t layer) const = 0;
  virtual void draw_reflection(const gpu::RenderPass& pass, uint32_t layer) const = 0;
  // Per frame index of the atlas: the frame's size in world pixels.
  virtual std::span<const float> frame_sizes() const = 0;
};

class BeamRenderer {
 public:
  virtual ~BeamRenderer() = default;
  virtual void prepare(const gpu::Device& device, const gpu::Queue& queue,
                       std::span<const beams::BeamInstance> beams) = 0;
  virtual void draw(const gpu::RenderPass& pass) const = 0;
  virtual void draw_reflection(const gpu::RenderPass& pass) const = 0;
};

class RingRenderer {
 public:
  virtual ~RingRenderer() = default;
  virtual void prepare(const gpu::Device& device, const gpu::Queue& queue,
                       std::span<const rings::RingInstance> rings) = 0;
  virtual void draw(const gpu::RenderPass& pass) const = 0;
};

class ShieldRenderer {
 public:
  virtual ~ShieldRenderer() = default;
  virtual void prepare(const gpu::Device& device, const gpu::Queue& queue,
                       std::span<const shields::ShieldInstance> shields) = 0;
  virtual void draw(const gpu::RenderPass& pass) const = 0;
};

class HeatRenderer {
 public:
  virtual ~HeatRenderer() = default;
  virtual void prepare(const gpu::Device& device, const gpu::Queue& queue,
                       std::span<const heat::HeatSource> sources) = 0;
  virtual void draw(const gpu::RenderPass& pass) const = 0;
  // Becomes the frame uniform's heat.x when the haze is drawn.
  virtual float strength() const = 0;
};

class IconRenderer {
 public:
  virtual ~IconRenderer() = default;
  virtual void prepare(const gpu::Device& device, const gpu::Queue& queue,
                       std::span<const icons::IconInstance> icons, const Mat4& view_proj, uint32_t width,
                       uint32_t height) = 0;
  virtual void draw(const gpu::CommandEncoder& encoder, const gpu::TextureView& target) const = 0;
};

class WorldTextRenderer {
 public:
  virtual ~WorldTextRenderer() = default;
  virtual void prepare(const gpu::Device& device, const gpu::Queue& queue,
                       std::span<const world_text::GlyphInstance> glyphs) = 0;
  virtual void prepare_over(const gpu::Device& device, const gpu::TextureView& scene_depth) = 0;
  virtual void draw(const gpu::RenderPass& pass) const = 0;
  virtual void draw_over(const gpu::RenderPass& pass) const = 0;
  virtual bool text_over() const = 0;
};

class WakeRenderer {
 public:
  virtual ~WakeRenderer() = default;
  virtual void prepare(const gpu::Device& device, const gpu::Queue& queue, const WakeLists& wakes) = 0;
  // `prepare` with empty lists: every wake cleared.
  virtual void clear(const gpu::Device& device, const gpu::Queue& queue) = 0;
  virtual void draw(const gpu::CommandEncoder& encoder, const gpu::TextureView& wake_map,
                    const gpu::BindGroup& frame_group) const = 0;
};

using FoliageKind = scene_prep::FoliageKind;

class FoliageRenderer {
 public:
  virtual ~FoliageRenderer() = default;
  virtual std::vector<FoliageKind> kinds() const = 0;
  virtual void prepare(gpu::GuardDevice& device, std::span<const foliage::FoliageInstance> instances,
                       std::optional<std::array<float, 4>> sight, bool full_shadows) = 0;
  virtual void draw_with(const gpu::RenderPass& pass, foliage::Pass set) const = 0;
};

class GpuParticles {
 public:
  virtual ~GpuParticles() = default;
  // The map's ground, on which particles settle.
  virtual void set_ground(const gpu::Device& device, const TerrainGpu& terrain) = 0;
  virtual bool prepare(const gpu::Device& device, const gpu::Queue& queue, const gpu_particles::PrepareInput& input) = 0;
  virtual void encode(const gpu::CommandEncoder& encoder) = 0;
  // `encode` with the compute pass's timer span.
  virtual void encode_timed(const gpu::CommandEncoder& encoder, std::optional<timing::Span> /*span*/) { encode(encoder); }
  // Empties the queued bursts (a frame that is not drawn).
  virtual void drop_bursts() {}
  // Draws a group (0 alpha-blended, 1 additive) with its scene or reflection pipeline.
  virtual void draw_with(const gpu::RenderPass& pass, uint32_t group, bool reflection) const = 0;
  virtual void after_submit() = 0;
};

// ---- Models ----

enum class InstanceSet : uint8_t { Scene, SecondScene, Shadow, Reflection, Prepass };

class ModelRenderer {
 public:
  virtual ~ModelRenderer() = default;
  virtual void prepare(const gpu::Device& device, const gpu::Queue& queue, const ModelFrame& frame,
                       const camera::Camera& camera, const ModelSwitches& switches) = 0;
  virtual void set_art_style(bool on) = 0;
  // Whether surfaced textures can be had, whether a loaded model uses them, and their release (they
  // are loaded again as needed).
  virtual bool surfaced_available() const = 0;
  virtual bool uses_surfaced() const = 0;
  virtual void release_surfaced() = 0;
  // The models' contact-occlusion footprints (by model) and this frame's casters.
  virtual std::span<const occlusion::Footprint> footprints() const = 0;
  virtual std::span<const model::ContactCaster> casters() const = 0;
  // The shared vertex and index buffers' sizes in bytes.
  virtual std::array<uint64_t, 2> library_bytes() const = 0;
  // This frame's instances as the ray tracer walks them.
  virtual raytrace::SceneView traced_view() const = 0;
  virtual bool empty(InstanceSet set) const = 0;
  // Mode 0 the scene pipelines, 1 the reflection pipelines.
  virtual void draw_with(const gpu::RenderPass& pass, InstanceSet set, uint32_t mode) const = 0;
};

// ---- Stand-alone scenes ----

class RoomRenderer {
 public:
  virtual ~RoomRenderer() = default;
  virtual glm::vec3 focus() const = 0;
  // The room camera's near and far planes.
  virtual std::array<float, 2> prepare(const gpu::Queue& queue, const RoomView& view, uint32_t width, uint32_t height,
                                       float exposure) = 0;
  virtual void draw(const gpu::Device& device, const gpu::CommandEncoder& encoder, const gpu::TextureView& colour,
                    const gpu::TextureView* resolve, const gpu::TextureView& scene_colour,
                    const gpu::TextureView& depth, uint32_t width, uint32_t height) = 0;
};

class SpaceRenderer {
 public:
  virtual ~SpaceRenderer() = default;
  // Exposure, bloom strength and vignette of its look.
  virtual std::array<float, 3> look() const = 0;
  virtual void prepare(const gpu::Device& device, const gpu::Queue& queue, const SpaceView& view, uint32_t width,
                       uint32_t height) = 0;
  virtual void draw(const gpu::Device& device, const gpu::CommandEncoder& encoder, const gpu::TextureView& colour,
                    const gpu::TextureView* resolve, const gpu::TextureView& scene_colour,
                    const gpu::TextureView& depth) = 0;
};

class CockpitKit {
 public:
  virtual ~CockpitKit() = default;
  // The multisample count it was made for.
  virtual uint32_t samples() const = 0;
};

// The cockpit's light: direction, light colour, fog colour, ambient.
struct CockpitLight {
  glm::vec3 direction{0.0F, 1.0F, 0.0F};
  glm::vec3 colour{1.0F};
  glm::vec3 fog{0.0F};
  glm::vec3 ambient{0.0F};
};

class CockpitRenderer {
 public:
  virtual ~CockpitRenderer() = default;
  virtual void draw(const CockpitKit& kit, const gpu::Queue& queue, const gpu::CommandEncoder& encoder,
                    const gpu::TextureView& colour, const gpu::TextureView* resolve, const camera::Camera& camera,
                    const CockpitLight& light, const CockpitState& state) = 0;
};

// ---- The makers ----

template <typename Part>
using Made = std::unique_ptr<Part>;

// The scene colour format every scene pipeline is built for.
inline constexpr WGPUTextureFormat kSceneColourFormat = WGPUTextureFormat_RGBA16Float;

// One maker per sub-renderer, with the arguments its construction is given. A maker left empty
// builds nothing: the renderer holds no such part (the sub-renderers still to come).
struct SceneParts {
  std::function<Made<OcclusionMap>(const gpu::Gpu&)> occlusion;
  std::function<Made<CloudShadows>(const gpu::Gpu&)> clouds;
  std::function<Made<TerrainShadow>(const gpu::Gpu&)> terrain_shadow;
  std::function<Made<RayTracing>(const gpu::Gpu&)> ray_tracing;
  std::function<Made<Reflections>(const gpu::Device&, const gpu::BindGroupLayout& layout)> reflections;
  std::function<Made<Post>(const gpu::Gpu&, WGPUTextureFormat surface, uint32_t width, uint32_t height,
                           uint32_t samples)>
      post;
  std::function<Made<TerrainDetail>(const gpu::Device&, const gpu::Queue&)> detail;
  // The terrain bind group layout (group 1 of the terrain and water pipelines).
  std::function<gpu::BindGroupLayout(const gpu::Device&)> terrain_layout;
  // The terrain's pipelines also bind the ground detail's materials (their group 2).
  std::function<Made<TerrainPipeline>(const gpu::Device&, const gpu::BindGroupLayout& layout,
                                      const gpu::BindGroupLayout& terrain_layout, WGPUTextureFormat format,
                                      uint32_t samples, const TerrainDetail& detail)>
      terrain;
  std::function<Made<WaterPipeline>(const gpu::Device&, const gpu::BindGroupLayout& layout,
                                    const gpu::BindGroupLayout& terrain_layout,
                                    const gpu::BindGroupLayout& water_scene_layout, WGPUTextureFormat format,
                                    uint32_t samples)>
      water;
  std::function<Made<SkyPipeline>(const gpu::Device&, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
                                  uint32_t samples)>
      sky;
  std::function<Made<SpriteRenderer>(const gpu::Device&, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
                                     uint32_t samples)>
      sprites;
  // May fail: the error with its chain of causes.
  std::function<std::expected<Made<FoliageRenderer>, std::string>(const gpu::Gpu&, const gpu::BindGroupLayout& layout,
                                                                  WGPUTextureFormat format, uint32_t samples)>
      foliage;
  std::function<Made<BeamRenderer>(const gpu::Device&, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
                                   uint32_t samples)>
      beams;
  std::function<Made<RingRenderer>(const gpu::Device&, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
                                   uint32_t samples)>
      rings;
  std::function<Made<ShieldRenderer>(const gpu::Device&, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
                                     uint32_t samples)>
      shields;
  std::function<Made<WorldTextRenderer>(const gpu::Device&, const gpu::Queue&, const gpu::BindGroupLayout& layout,
                                        WGPUTextureFormat format, uint32_t samples)>
      world_text;
  std::function<Made<WakeRenderer>(const gpu::Device&, const gpu::BindGroupLayout& layout)> wakes;
  std::function<Made<IconRenderer>(const gpu::Device&, WGPUTextureFormat surface)> icons;
  std::function<Made<HeatRenderer>(const gpu::Device&, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
                                   uint32_t samples)>
      heat;
  std::function<Made<GpuParticles>(const gpu::Gpu&, const gpu::BindGroupLayout& layout, WGPUTextureFormat format,
                                   uint32_t samples)>
      particles;

  // Map loading: whether the map fits a card of that largest 2D texture side (none) or why not; the
  // map's terrain (or why it could not be made); its water surface (none without sea).
  std::function<std::optional<std::string>(const zarn_formats::tnt::TntMap&, uint32_t largest_side)> fits;
  std::function<std::expected<Made<TerrainGpu>, std::string>(
      const gpu::Device&, const gpu::Queue&, const TerrainPipeline&, const zarn_formats::tnt::TntMap&,
      const zarn_formats::image::Palette&)>
      terrain_gpu;
  std::function<Made<WaterSurface>(const gpu::Device&, const TerrainGpu&, const zarn_formats::tnt::TntMap&,
                                   const zarn_formats::image::Palette&)>
      water_surface;

  // The unit models, made when the models are initialised; the renderer owns the texture library.
  std::function<std::expected<Made<ModelRenderer>, std::string>(const gpu::Gpu&, const gpu::BindGroupLayout& layout,
                                                                uint32_t samples, model::TextureLibrary&& textures)>
      models;
  // The cockpit's kit for a multisample count (may give none) and one cockpit model's objects.
  std::function<Made<CockpitKit>(const gpu::Device&, const gpu::Queue&, uint32_t samples)> cockpit_kit;
  std::function<Made<CockpitRenderer>(const gpu::Device&, const CockpitModel&, const CockpitKit&)> cockpit;
};

// The makers of the renderer's own sub-renderers (empty where a sub-renderer is still to come).
SceneParts landed_parts();

}  // namespace zarn_render::parts
