// Test helpers for the model renderer: a renderer over a frame group the caller fills, drawing its
// prepared models into an off-screen RGBA16Float target with a depth buffer, one pass a frame with
// the scene, reflection or back-face pipeline; and small hand-made models added straight into its
// library. Used by tests, the picture tool and benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model_renderer.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::testing {

enum class ModelPass { Scene, Reflection, Backs };

class ModelStage {
 public:
  // A stage of width x height over a texture library with no textures (or the given one).
  static std::expected<ModelStage, std::string> make(const gpu::Gpu& gpu, uint32_t width, uint32_t height,
                                                     model::ModelRenderer::Switches switches = {});
  static std::expected<ModelStage, std::string> make(const gpu::Gpu& gpu, uint32_t width, uint32_t height,
                                                     model::TextureLibrary textures,
                                                     model::ModelRenderer::Switches switches);

  void set_frame(const FrameInputs& inputs) { frame_->set_inputs(inputs); }
  model::ModelRenderer& renderer() { return renderer_; }

  // Prepares the instances and draws them in one pass (cleared to transparent black).
  void draw(std::span<const model::DrawInstance> instances, ModelPass pass = ModelPass::Scene,
            const camera::Camera* camera = nullptr);
  // Draws as above and reads the colour back, rows from the top; or the GPU layer's message.
  std::expected<std::vector<Rgba>, std::string> render(std::span<const model::DrawInstance> instances,
                                                       ModelPass pass = ModelPass::Scene,
                                                       const camera::Camera* camera = nullptr);
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  ModelStage(model::ModelRenderer renderer) : renderer_(std::move(renderer)) {}
  const gpu::Gpu* gpu_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::unique_ptr<FrameBindings> frame_;
  model::ModelRenderer renderer_;
  Target colour_;
  Target depth_;
};

// A hand-made model added to a library: one piece a quad (four corners in the piece's space, wound
// counter-clockwise seen from where its normal points), each face in its own flat colour. The
// model's id.
struct FlatQuad {
  std::array<glm::vec3, 4> corners;
  std::array<uint8_t, 3> colour{200, 60, 40};
  uint32_t flags = 0;  // layer-word flag bits (a light, team paint, the livery)
};
// The five faces of a box without its floor, each a quad, in one colour.
std::vector<FlatQuad> box_faces(glm::vec3 low, glm::vec3 high, std::array<uint8_t, 3> colour, uint32_t flags = 0);
model::ModelId add_flat_model(model::ModelLibrary& library, std::string_view name, std::span<const FlatQuad> pieces);

// Looking straight down (x right, z down the picture), orthographic over -half..half in x and z,
// with one sun and ambient light, no fog.
FrameInputs top_down_frame(float half);
// The classic orthographic view along -(0, 2, 1) on `centre`, `half_width` world units each side,
// with the same light.
FrameInputs oblique_frame(glm::vec3 centre, float half_width, float aspect);
// Linear colours to sRGB bytes, opaque.
std::vector<uint8_t> to_srgb8(std::span<const Rgba> texels);
// The eye direction of that view.
inline constexpr glm::vec3 kTopDownEye{0.0F, 0.894427F, 0.447214F};

}  // namespace zarn_render::testing
