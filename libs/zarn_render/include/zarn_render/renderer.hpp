// The battle renderer: one record owning the GPU context, the frame's shared GPU objects (the frame
// layout and its three groups, the frame uniforms, the point-light buffers, the sun's shadow map, the
// fog of war) and every sub-renderer of the battle scene. Built once per GPU context by
// `Renderer::with_gpu` on the loading worker, in timed build steps; then owned by the game's main
// thread, which loads maps into it, sets the ground world and the fog of war each frame and resizes it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "zarn_formats/image.hpp"
#include "zarn_formats/tnt.hpp"
#include "zarn_render/building.hpp"
#include "zarn_render/frame_groups.hpp"
#include "zarn_render/frame_plan.hpp"
#include "zarn_render/frame_uniform.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/heat.hpp"
#include "zarn_render/icons.hpp"
#include "zarn_render/interface_painter.hpp"
#include "zarn_render/light_buffers.hpp"
#include "zarn_render/lighting.hpp"
#include "zarn_render/lights.hpp"
#include "zarn_render/memory_guard.hpp"
#include "zarn_render/readback.hpp"
#include "zarn_render/model_textures.hpp"
#include "zarn_render/reflection.hpp"
#include "zarn_render/renderer_rules.hpp"
#include "zarn_render/scene_prep.hpp"
#include "zarn_render/scene_parts.hpp"
#include "zarn_render/shadow.hpp"
#include "zarn_render/sky.hpp"
#include "zarn_render/sky_pass.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/terrain_detail.hpp"
#include "zarn_render/timing.hpp"
#include "zarn_render/water_surface.hpp"

namespace zarn_render {

// Fixed sizes of the shared objects.
inline constexpr uint32_t kShadowMapSide = 4096;
inline constexpr WGPUTextureFormat kShadowFormat = WGPUTextureFormat_Depth32Float;
inline constexpr WGPUTextureFormat kFogFormat = WGPUTextureFormat_RGBA8Unorm;

// A list of records as the game hands it: the bytes and how many records it says they hold.
struct RecordList {
  std::span<const std::byte> bytes;
  std::size_t count = 0;
};
// The frame's sprite lists (48-byte records), in the sprite renderer's order.
struct SpriteLists {
  RecordList decals;
  RecordList billboards;
  RecordList additive;
  RecordList smoke;
  RecordList lying;
};
// What the texture library of a battle's unit models is built from.
struct ModelSkins {
  std::span<const zarn_formats::gaf::Gaf> sets;
  const model::remaster::Palette* palette = nullptr;
  const zarn_skins::Pack* own = nullptr;
  const zarn_skins::Pack* enemy = nullptr;
  bool always_skinned = false;
  const std::set<std::string>* used = nullptr;
};

class Renderer {
 public:
  // Builds the renderer with its own sub-renderers. Never fails as a value: refusals go to the GPU
  // layer's error handling, the foliage's failure is logged and leaves no foliage.
  static Renderer with_gpu(gpu::Gpu gpu, uint32_t width, uint32_t height, uint32_t requested_samples);
  // The same with the given makers and build options (stand-ins, a scripted clock).
  static Renderer with_gpu(gpu::Gpu gpu, uint32_t width, uint32_t height, uint32_t requested_samples,
                           parts::SceneParts makers, BuildingOptions options = {});

  // Puts a map's ground, water and map-dependent world maps on the GPU. A map the card cannot hold is
  // refused with the reason, and nothing changes.
  std::expected<void, std::string> load_map(const zarn_formats::tnt::TntMap& map,
                                            const zarn_formats::image::Palette& palette);
  // The look of the map's world (possibly an empty name) for the ground, the sky and the strands.
  void set_ground_world(std::string_view world, bool strands_allowed);
  // Uploads the viewer's fog of war; a malformed fog turns it off for the frame.
  void set_fog_of_war(const rules::FogCells& fog);
  // Follows the window (a zero side is ignored).
  void resize(uint32_t width, uint32_t height);
  // Makes the three frame groups anew over the current textures.
  void rebuild_frame_groups();
  // Keeps the extended ground's mesh in step with the map and the lighting.
  void update_skirt();

  // ---- The frame's steps over the record ----
  // The liquid shown: the lighting's choice, or the water surface's own for "the map's" (water when
  // it knows none).
  uint8_t liquid_in_force() const;
  // The painted ground as the sky sees it: the measured colour times the world's ground tint, and
  // the liquid in force (4 without a water surface, 5 when no ground colour was measured).
  sky::SkyGround sky_ground() const;
  frame::FrameLighting begin_frame_lighting(const camera::Camera& camera) const;
  std::optional<daylight::Daylight> daylight(camera::CameraMode mode) const;
  sky::FrameSky frame_sky(const frame::FrameLighting& frame_lighting, camera::CameraMode mode) const;
  // Bins the frame's lights over the ground the camera sees and writes them to the light buffers.
  lights::LightGrid upload_lights(const camera::Camera& camera);
  // Fits the sun's shadow map to the camera's view for the light direction.
  void update_shadow_matrix(const camera::Camera& camera, glm::vec3 light);
  // Decides the mirror pass, then drops or prepares the reflection target (culling the terrain for the
  // mirrored camera when it runs).
  reflection::MirrorDecision prepare_reflections(const camera::Camera& camera, const reflection::MirrorInputs& inputs);

  // ---- The frame's scene (main thread) ----
  // This frame's model instances (moved in), handed to the model renderer.
  void prepare_models_for_view(const camera::Camera& camera, std::vector<model::DrawInstance> instances);
  // This frame's foliage (108-byte records; only the whole records the bytes hold are read) and the
  // foliage renderer's sight.
  void prepare_foliage(RecordList instances, std::optional<std::array<float, 4>> sight);
  // This frame's sprites; the billboards also cast contact occlusion.
  void prepare_sprites(const SpriteLists& lists);
  // Prepares the contact occlusion, the cloud shadows and the heat haze: effect bytes 0-3
  // (scene_prep::kEffect*).
  uint64_t prepare_effects(const camera::Camera& camera);
  // The mirror pass "reflection", when the reflections exist.
  void draw_reflection(const gpu::CommandEncoder& encoder, bool sky_shown, const WGPUPassTimestampWrites* span);
  // The water, shields, smoke, particles, beams and heat of the scene pass, in their fixed order.
  void draw_translucent(const gpu::RenderPass& pass, uint64_t effects, bool sky_shown, const gpu::BindGroup* water_group);
  // Undoes what a failed frame built that later frames would trust.
  void forget_frame(bool relief_recomputed);
  // Whether this frame is traced; makes the ray tracer's targets at the post-processing size.
  bool prepare_ray_tracing(const camera::Camera& camera);

  // ---- The frames (main thread) ----
  // One battle frame into the window, with the interface when a painter is given.
  void render(const camera::Camera& camera, InterfacePainter* interface = nullptr);
  // The interface alone over black.
  void render_ui(InterfacePainter& interface);
  // The intro room through the post chain with its room look, then the interface. Nothing at all
  // without a room renderer.
  void render_room(const parts::RoomView& view, InterfacePainter& interface);
  // A space scene through the post chain with its space look. Nothing at all without a space renderer.
  void render_space(const parts::SpaceView& view);
  // The battle scene from `camera` into a width x height picture (RGBA), none when it cannot be made.
  std::optional<Picture> render_image(const camera::Camera& camera, uint32_t width, uint32_t height);
  // The same with an interface layer drawn over it.
  std::optional<Picture> render_image_inner(const camera::Camera& camera, uint32_t width, uint32_t height,
                                            InterfacePainter* layer);
  // What the frame uniform takes from the renderer's map, water, fog of war and measures.
  frame::FrameScene frame_scene() const;

  // ---- Cockpit and unit models (main thread) ----
  // The cockpit model to show, or none to remove the cockpit.
  void set_cockpit(const parts::CockpitModel* model);
  // Whether the cockpit pass can run this frame; makes "cockpit depth" at the frame's size.
  bool prepare_cockpit();
  // Builds the texture library and the model renderer of a battle's models and puts them in place.
  void init_models_with_skins(const ModelSkins& skins);

  // ---- The GPU context and the shared objects ----
  gpu::Gpu gpu;
  gpu::GuardDevice guard;
  parts::SceneParts makers;
  uint32_t samples = 1;
  gpu::BindGroupLayout frame_layout;
  gpu::Buffer frame_uniform;
  gpu::Buffer reflection_uniform;
  lights::LightBuffers light_buffers;
  util::Target shadow_map;
  shadow::ShadowState shadow_state;
  gpu::Sampler shadow_compare;
  util::Target shadow_dummy;
  std::optional<util::Target> feature_shadow_map;
  util::Target fog_of_war;
  gpu::Sampler fog_sampler;
  frame::FrameGroups groups;
  gpu::BindGroupLayout water_scene_layout;

  // ---- Sub-renderers (none where a maker is missing or failed) ----
  parts::Made<parts::OcclusionMap> occlusion;
  parts::Made<parts::CloudShadows> cloud_shadows;
  parts::Made<parts::TerrainShadow> terrain_shadow;
  parts::Made<parts::RayTracing> ray_tracing;
  parts::Made<parts::Reflections> reflections;
  parts::Made<parts::Post> post;
  parts::Made<parts::TerrainDetail> detail;
  parts::Made<parts::TerrainPipeline> terrain_pipeline;
  parts::Made<parts::WaterPipeline> water_pipeline;
  parts::Made<parts::SkyPipeline> sky_pipeline;
  parts::Made<parts::SpriteRenderer> sprites;
  parts::Made<parts::FoliageRenderer> foliage;
  parts::Made<parts::BeamRenderer> beams;
  parts::Made<parts::RingRenderer> rings;
  parts::Made<parts::ShieldRenderer> shields;
  parts::Made<parts::WorldTextRenderer> world_text;
  parts::Made<parts::WakeRenderer> wakes;
  parts::Made<parts::IconRenderer> icons;
  parts::Made<parts::HeatRenderer> heat;
  parts::Made<parts::GpuParticles> particles;
  // Filled later: the unit models when they are initialised, the stand-alone scenes by the game.
  parts::Made<parts::ModelRenderer> models;
  parts::Made<parts::RoomRenderer> room;
  parts::Made<parts::SpaceRenderer> space;
  parts::Made<parts::CockpitKit> cockpit_kit;
  parts::Made<parts::CockpitRenderer> cockpit;

  // ---- The map and its world ----
  parts::Made<parts::TerrainGpu> terrain;
  parts::Made<parts::WaterSurface> water_surface;
  std::optional<sky::SkirtMesh> skirt;
  std::optional<glm::vec3> painted_ground;
  terrain::LandMeasures detail_measures;
  glm::vec2 cloud_offset{0.0F};
  float below_sea_share = 0;
  sky::WorldSky world_sky;
  std::optional<terrain_detail::GroundWorld> ground_look;
  bool world_strands = false;
  // The fog texture's size in cells and the frame uniform's four fog values.
  std::array<uint32_t, 2> fog_size{1, 1};
  std::array<float, 4> fog{};

  // ---- Plain values of the frame ----
  std::array<uint32_t, 2> window_size{1, 1};
  std::array<uint32_t, 2> render_size{1, 1};
  float render_scale = 1.0F;
  std::optional<std::array<uint32_t, 2>> fixed_render_size;
  BuildClock::time_point start;
  // Whether the latest frame used the perspective camera.
  bool perspective = false;
  bool art_style = false;
  bool colour_blind = false;
  Lighting lighting;
  std::vector<lights::PointLight> frame_lights;
  std::vector<heat::HeatSource> heat_sources;
  // The frame's model instances and the occluders made from them, the sprites and the foliage.
  parts::ModelFrame model_frame;
  std::vector<occlusion::Occluder> model_occluders;
  std::vector<occlusion::Occluder> sprite_occluders;
  std::vector<occlusion::Occluder> foliage_occluders;
  std::vector<occlusion::Occluder> frame_occluders;
  // Surfaced textures were shown at the previous model preparation.
  bool surfaced_shown = false;
  // The cockpit's per-frame state (none: no cockpit drawn) and its depth target with its size.
  std::optional<parts::CockpitState> cockpit_state;
  std::optional<util::Target> cockpit_depth;
  std::array<uint32_t, 2> cockpit_depth_size{};
  // The model buffers' storage limit was reported.
  bool ray_limit_warned = false;
  std::vector<icons::IconInstance> strategic_icons;
  glm::vec2 wind_drift{0.0F};
  std::optional<float> fixed_time;
  // The frame's clock (the start instant above is on it); tests script it.
  std::function<BuildClock::time_point()> frame_clock = [] { return BuildClock::now(); };
  std::optional<float> previous_time;
  // Set by whoever wants the next window frame's pixels; taken by that frame.
  bool readback_requested = false;
  std::optional<Picture> last_readback;
  std::optional<timing::GpuTimer> timer;
  // The water's copy of the opaque scene and its wake map, made by the first frame that shows water.
  std::optional<water::WaterScene> water_scene;
  // The plan of the latest battle frame or picture.
  frame_plan::FramePlan last_plan;
  // The build's steps with their seconds, in the order they ran.
  std::vector<std::pair<std::string_view, float>> build_steps;

 private:
  explicit Renderer(gpu::Gpu given);
  // Steps 6 to 33 of a battle frame into `encoder`: preparation, then every pass before the post
  // chain. Gives the plan, the effect bytes and the frame time.
  struct Encoded {
    frame_plan::FramePlan plan;
    uint64_t effects = 0;
    float time = 0;
    // The timer's spans, by the plan's span index.
    std::vector<std::optional<timing::Span>> spans;
  };
  Encoded encode_battle(const camera::Camera& camera, const gpu::CommandEncoder& encoder, bool timed, bool painter,
                        bool readback);
  // The post chain's frame values of a battle frame.
  post::PostFrame battle_post_frame(const camera::Camera& camera, uint64_t effects, uint32_t width, uint32_t height) const;
  // The interface pass on `view` (updating the painter's buffers under the memory guard first).
  void encode_interface(const gpu::CommandEncoder& encoder, const gpu::TextureView& view, InterfacePainter& interface);
  // A frame that is not drawn: heat sources and bursts emptied, an empty submission.
  void skip_frame();
  // Readback when requested, submission and presenting of a window frame.
  void close_window_frame(const gpu::CommandEncoder& encoder, const gpu::Texture& surface, bool readback);
  // Scratch records of the byte lists, kept from frame to frame.
  std::vector<foliage::FoliageInstance> foliage_records_;
  std::array<std::vector<sprites::SpriteInstance>, 5> sprite_records_;
};

}  // namespace zarn_render
