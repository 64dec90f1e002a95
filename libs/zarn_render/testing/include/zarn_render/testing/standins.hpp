// Recording stand-ins of the renderer's sub-renderers: makers that log every construction (with the
// build step it ran in) and every call into one journal, and parts that hold the fields the renderer
// reads. The world maps they bind are real 1 x 1 textures, so the renderer's frame groups are made
// over them. Used by the renderer's tests and benchmarks; any thread (the journal is locked).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_render/scene_parts.hpp"

namespace zarn_render::testing {

class Journal {
 public:
  void log(std::string line);
  std::vector<std::string> lines() const;
  // The lines that begin with `prefix`, in the order logged.
  std::vector<std::string> starting(std::string_view prefix) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

struct StandinOptions {
  // The foliage maker fails with this error (its chain of causes on the following lines).
  std::optional<std::string> foliage_error;
  // The fit check answers this message.
  std::optional<std::string> fits_message;
  // The water surface made for a map with sea: its liquid (0 water .. 3 none) and chunks in view.
  uint8_t water_liquid = 0;
  uint32_t water_chunks = 0;
  // The sprite renderer's frame sizes by frame index.
  std::vector<float> sprite_frame_sizes{1.0F};
  // The cockpit kit's maker also makes an object the device refuses (a validation error).
  bool cockpit_kit_invalid = false;
  // The relief shadow's update makes an object the device refuses (a validation error).
  bool relief_update_refused = false;
};

// The stand-in water surface, whose liquid and chunk count tests set.
class StandinWater : public parts::WaterSurface {
 public:
  StandinWater(std::shared_ptr<Journal> journal, uint8_t liquid, uint32_t chunks)
      : journal_(std::move(journal)), liquid_value(liquid), chunks(chunks) {}
  bool liquid_known() const override { return true; }
  uint8_t liquid() const override { return liquid_value; }
  bool sea_bed_measured() const override { return false; }
  bool beach_found() const override { return false; }
  glm::vec3 painted_water() const override { return glm::vec3(0.0F); }
  glm::vec3 painted_beach() const override { return glm::vec3(0.0F); }
  glm::vec3 body_color(const WaterSettings& settings) const override;
  float opacity(const WaterSettings& settings) const override;
  void cull(const gpu::Queue& queue, float min_x, float min_z, float max_x, float max_z) override;
  uint32_t chunk_count() const override { return chunks; }
  void draw_with(const gpu::RenderPass& pass, parts::WaterPass pipeline, const parts::TerrainGpu& terrain) const override;
  void draw_skirt(const gpu::RenderPass& pass, parts::WaterPass pipeline, const sky::SkirtMesh& skirt,
                  const parts::TerrainGpu& terrain) const override;

 private:
  std::shared_ptr<Journal> journal_;

 public:
  uint8_t liquid_value = 0;
  uint32_t chunks = 0;
};

// The stand-in model renderer, whose footprints, casters and traced frame tests set.
class StandinModels : public parts::ModelRenderer {
 public:
  explicit StandinModels(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  void prepare(const gpu::Device& device, const gpu::Queue& queue, const parts::ModelFrame& frame,
               const camera::Camera& camera, const parts::ModelSwitches& switches) override;
  bool empty(parts::InstanceSet) const override { return true; }
  void draw_with(const gpu::RenderPass& pass, parts::InstanceSet set, uint32_t mode) const override;
  void set_art_style(bool on) override;
  bool surfaced_available() const override { return surfaced; }
  bool uses_surfaced() const override { return surfaced_models; }
  void release_surfaced() override;
  std::span<const occlusion::Footprint> footprints() const override { return footprint_list; }
  std::span<const model::ContactCaster> casters() const override { return caster_list; }
  std::array<uint64_t, 2> library_bytes() const override { return buffer_bytes; }
  raytrace::SceneView traced_view() const override { return traced; }

 private:
  std::shared_ptr<Journal> journal_;

 public:
  bool surfaced = true;
  bool surfaced_models = true;
  std::vector<occlusion::Footprint> footprint_list;
  std::vector<model::ContactCaster> caster_list;
  std::array<uint64_t, 2> buffer_bytes{};
  raytrace::SceneView traced;
};

// Makers of stand-ins that all log into `journal`.
parts::SceneParts standin_parts(std::shared_ptr<Journal> journal, StandinOptions options = {});

}  // namespace zarn_render::testing
