// Test helpers for the model shader without the model renderer: the per-instance record as the
// shader reads it, a hand-filled model group (the 14 bindings of the "model layout") over small
// texture arrays, and pipelines made from the "unit" module with both vertex buffers, drawing into
// an off-screen RGBA16Float target (multisampled and resolved when asked) with a depth buffer. Used
// by tests, the picture tool and benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/frame.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/model/batching.hpp"
#include "zarn_render/model/skin_paint.hpp"
#include "zarn_render/model/vertex.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_skins/livery.hpp"

namespace zarn_render::testing {

// One instance as vertex buffer 1 holds it (stride 36).
struct UnitInstance {
  uint32_t matrix_base = 0;
  uint32_t team = 0;  // bits 0-7 colour slot, 24-31 burnt share
  uint32_t flags = 0;
  float build = 1.0F;
  float damage = 0.0F;
  std::array<float, 2> travel{};
  std::array<uint32_t, 2> playing{};
};
static_assert(sizeof(UnitInstance) == 36);

// One indexed draw of a range of indices and instances, with one of the livery sets bound.
struct UnitBatch {
  uint32_t first_index = 0;
  uint32_t index_count = 0;
  uint32_t first_instance = 0;
  uint32_t instance_count = 0;
  uint32_t livery_set = 0;
};

// What the model group binds and what is drawn.
struct UnitModels {
  std::vector<model::ModelVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<UnitInstance> instances;
  std::vector<model::Affine> pieces;
  std::array<model::skin::LiveryUniform, 2> liveries{};
  // Further livery sets, bound by batches: set 0 is `liveries`, set k is livery_sets[k - 1].
  std::vector<std::array<model::skin::LiveryUniform, 2>> livery_sets;
  // The draws; none draws every index for every instance with set 0.
  std::vector<UnitBatch> batches;
  // Layers of the classic paint, Solvane paint and Solvane finish arrays of the first bank (each
  // family's layers of one size); none: one layer of one texel (white paint, flat finish).
  std::vector<Texels8> classic;
  std::vector<Texels8> solvane;
  std::vector<Texels8> finish;
  // The surface slot table; none binds one word.
  std::vector<uint32_t> surface_slots;
};

struct UnitPipelineChoice {
  std::string_view vertex_entry = "vs_main";
  std::string_view fragment_entry = "fs_main";
  uint32_t samples = 1;
  uint32_t second_bank = 0;
  bool backs = false;
  WGPUFrontFace front_face = WGPUFrontFace_CCW;
  WGPUCullMode cull = WGPUCullMode_None;
  bool depth_write = true;
  bool ray_traced = false;
};

// The 14 entries of the model group's layout, as the model renderer declares them.
std::vector<WGPUBindGroupLayoutEntry> model_layout_entries();
gpu::BindGroupLayout make_model_layout(const gpu::Device& device);

// Compiles the "unit" module (the compiler's message on failure).
std::expected<gpu::ShaderModule, std::string> compile_unit_module(const gpu::Gpu& gpu, bool ray_traced);

// A pipeline of the module with both vertex buffers, the frame layout as group 0 and the model
// layout as group 1: the pipeline, or the GPU layer's message. SCENE_SAMPLES is set to the sample
// count, SECOND_BANK and BACKS_PASS as chosen.
std::expected<gpu::RenderPipeline, std::string> make_unit_pipeline(const gpu::Gpu& gpu,
                                                                   const gpu::ShaderModule& module,
                                                                   const UnitPipelineChoice& choice);

// One pipeline, its target and the bound inputs.
class UnitRig {
 public:
  static std::expected<UnitRig, std::string> make(const gpu::Gpu& gpu, const UnitPipelineChoice& choice,
                                                  uint32_t width, uint32_t height);
  void set_frame(const FrameInputs& inputs);
  void set_models(const UnitModels& models);
  // Records and submits one pass drawing every instance (cleared to transparent black).
  void draw();
  // Draws and reads the (resolved) colour back, rows from the top.
  std::expected<std::vector<Rgba>, std::string> render();

 private:
  UnitRig() = default;
  const gpu::Gpu* gpu_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t samples_ = 1;
  std::optional<FramePass> frame_;
  gpu::BindGroupLayout model_layout_;
  gpu::RenderPipeline pipeline_;
  Target colour_;
  Target resolved_;
  Target depth_;
  std::vector<gpu::BindGroup> groups_;
  std::vector<UnitBatch> batches_;
  std::vector<gpu::Buffer> buffers_;
  std::vector<gpu::Texture> textures_;
  std::vector<gpu::TextureView> views_;
  gpu::Sampler sampler_;
};

// A grid of `columns` x `rows` flat quads facing up, each an instance of one quad model whose
// piece matrix shrinks its 48 model units to 0.9 world units at (column, row): the grid covers 0..
// columns in x and 0..rows in z. With liveries, column c wears pattern c mod 10 (three colours and
// a trim, wear rising along the columns) and each column is one batch.
UnitModels livery_grid(uint32_t columns, uint32_t rows, bool liveries);
// An orthographic view straight down on such a grid filling the frame, a Solvane-style afternoon
// light.
FrameInputs livery_grid_frame(uint32_t columns, uint32_t rows);

// The lit colour of an untextured face with normal n in the Enhanced Classic style under one sun and
// the ambient light, without shadows, point lights, rain or fog, seen along v (linear light).
glm::vec3 classic_lit(const Frame& f, glm::vec3 albedo, glm::vec3 n, glm::vec3 v);
// sRGB bytes to linear light.
glm::vec3 srgb_to_linear(float r, float g, float b);

// The livery of column n of the livery grid: pattern n mod 10, one of four colour sets, a trim and
// wear rising in steps of a third.
zarn_skins::livery::Livery sample_livery(uint32_t n);
// An RGBA16Float texture read back as floats, rows from the top.
std::expected<std::vector<Rgba>, std::string> read_half_texels(const gpu::Gpu& gpu, const gpu::Texture& texture);

// Half floats to floats (for RGBA16Float read-backs).
float half_to_float(uint16_t half);

}  // namespace zarn_render::testing
