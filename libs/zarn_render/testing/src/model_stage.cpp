#include "zarn_render/testing/model_stage.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "zarn_render/model/vertex.hpp"
#include "zarn_render/testing/unit_fixture.hpp"

namespace zarn_render::testing {
std::expected<ModelStage, std::string> ModelStage::make(const gpu::Gpu& gpu, uint32_t width, uint32_t height,
                                                        model::ModelRenderer::Switches switches) {
  return make(gpu, width, height,
              model::TextureLibrary::build(gpu, {}, model::remaster::Palette{}, nullptr, nullptr, false, nullptr),
              switches);
}

std::expected<ModelStage, std::string> ModelStage::make(const gpu::Gpu& gpu, uint32_t width, uint32_t height,
                                                        model::TextureLibrary textures,
                                                        model::ModelRenderer::Switches switches) {
  auto frame = std::make_unique<FrameBindings>(gpu, switches.ray_traced);
  auto renderer = model::ModelRenderer::make(gpu, frame->layout(), WGPUTextureFormat_RGBA16Float, 1,
                                             std::move(textures), switches);
  if (!renderer) {
    return std::unexpected(renderer.error());
  }
  ModelStage stage(std::move(*renderer));
  stage.gpu_ = &gpu;
  stage.width_ = width;
  stage.height_ = height;
  stage.frame_ = std::move(frame);
  stage.frame_->set_inputs(top_down_frame(1.0F));
  stage.colour_ = make_target(gpu, width, height, WGPUTextureFormat_RGBA16Float);
  stage.depth_ = make_target(gpu, width, height, WGPUTextureFormat_Depth32Float);
  return stage;
}

void ModelStage::draw(std::span<const model::DrawInstance> instances, ModelPass pass, const camera::Camera* camera) {
  renderer_.prepare(instances, camera, false);
  const auto encoder = make_encoder(*gpu_, "model stage");
  WGPURenderPassColorAttachment colour{};
  colour.view = colour_.view.get();
  colour.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  colour.loadOp = WGPULoadOp_Clear;
  colour.storeOp = WGPUStoreOp_Store;
  colour.clearValue = {0.0, 0.0, 0.0, 0.0};
  WGPURenderPassDepthStencilAttachment depth{};
  depth.view = depth_.view.get();
  depth.depthLoadOp = WGPULoadOp_Clear;
  depth.depthStoreOp = WGPUStoreOp_Store;
  depth.depthClearValue = 1.0F;
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of("model stage");
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &colour;
  descriptor.depthStencilAttachment = &depth;
  {
    const auto render_pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
    wgpuRenderPassEncoderSetBindGroup(render_pass.get(), 0, frame_->group().get(), 0, nullptr);
    const model::ModelPipelines& pipelines = renderer_.pipelines();
    switch (pass) {
      case ModelPass::Scene:
        renderer_.draw_with(render_pass, pipelines.scene, false);
        break;
      case ModelPass::Reflection:
        renderer_.draw_with(render_pass, pipelines.reflection, true);
        break;
      case ModelPass::Backs:
        renderer_.draw_with(render_pass, pipelines.scene, false);
        if (pipelines.backs) {
          renderer_.draw_with(render_pass, *pipelines.backs, false);
        }
        break;
    }
    wgpuRenderPassEncoderEnd(render_pass.get());
  }
  submit(*gpu_, encoder);
}

std::expected<std::vector<Rgba>, std::string> ModelStage::render(std::span<const model::DrawInstance> instances,
                                                                 ModelPass pass, const camera::Camera* camera) {
  wgpuDevicePushErrorScope(gpu_->device().get(), WGPUErrorFilter_Validation);
  draw(instances, pass, camera);
  if (auto error = gpu::pop_error_scope(gpu_->instance(), gpu_->device())) {
    return std::unexpected(error->description);
  }
  return read_half_texels(*gpu_, colour_.texture);
}

model::ModelId add_flat_model(model::ModelLibrary& library, std::string_view name, std::span<const FlatQuad> pieces) {
  model::ModelInfo info;
  info.name = std::string(name);
  info.base_vertex = static_cast<uint32_t>(library.vertices.size());
  info.first_index = static_cast<uint32_t>(library.indices.size());
  for (size_t p = 0; p < pieces.size(); ++p) {
    const FlatQuad& quad = pieces[p];
    const glm::vec3 normal =
        glm::normalize(glm::cross(quad.corners[1] - quad.corners[0], quad.corners[2] - quad.corners[0]));
    const uint32_t first = static_cast<uint32_t>(library.vertices.size()) - info.base_vertex;
    constexpr std::array<glm::vec2, 4> kUvs = {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};
    for (size_t c = 0; c < quad.corners.size(); ++c) {
      const glm::vec3 corner = quad.corners[c];
      model::ModelVertex v;
      v.position = corner;
      v.uv = model::pack_uv(kUvs[c]);
      v.normal = model::pack_normal(normal, 0.6F);
      v.layer = model::kNoLayer | quad.flags;
      v.color = model::pack_color(quad.colour, 0.0F);
      v.piece = model::piece_word(static_cast<uint16_t>(p));
      v.edge_dist = model::pack_edge_dist({});
      v.edge_weight = model::pack_edge_weight({});
      library.vertices.push_back(v);
      info.radius = std::max(info.radius, std::hypot(corner.x, corner.z));
      info.height = std::max(info.height, corner.y);
    }
    model::PieceInfo piece;
    piece.name = "piece" + std::to_string(p);
    piece.first_index = static_cast<uint32_t>(library.indices.size());
    library.indices.insert(library.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    piece.index_count = 6;
    info.pieces.push_back(piece);
  }
  info.index_count = static_cast<uint32_t>(library.indices.size()) - info.first_index;
  const auto id = static_cast<model::ModelId>(library.models.size());
  library.by_name.emplace(std::string(name), id);
  library.models.push_back(std::move(info));
  library.kinds.resize(library.models.size(), 0);
  library.dirty = true;
  return id;
}

std::vector<FlatQuad> box_faces(glm::vec3 low, glm::vec3 high, std::array<uint8_t, 3> colour, uint32_t flags) {
  const glm::vec3 a = low;
  const glm::vec3 b = high;
  std::vector<FlatQuad> faces = {
      {{glm::vec3(a.x, b.y, b.z), glm::vec3(b.x, b.y, b.z), glm::vec3(b.x, b.y, a.z), glm::vec3(a.x, b.y, a.z)}},
      {{glm::vec3(a.x, a.y, b.z), glm::vec3(b.x, a.y, b.z), glm::vec3(b.x, b.y, b.z), glm::vec3(a.x, b.y, b.z)}},
      {{glm::vec3(b.x, a.y, a.z), glm::vec3(a.x, a.y, a.z), glm::vec3(a.x, b.y, a.z), glm::vec3(b.x, b.y, a.z)}},
      {{glm::vec3(b.x, a.y, b.z), glm::vec3(b.x, a.y, a.z), glm::vec3(b.x, b.y, a.z), glm::vec3(b.x, b.y, b.z)}},
      {{glm::vec3(a.x, a.y, a.z), glm::vec3(a.x, a.y, b.z), glm::vec3(a.x, b.y, b.z), glm::vec3(a.x, b.y, a.z)}},
  };
  for (FlatQuad& face : faces) {
    face.colour = colour;
    face.flags = flags;
  }
  return faces;
}

FrameInputs oblique_frame(glm::vec3 centre, float half_width, float aspect) {
  FrameInputs in = top_down_frame(1.0F);
  const glm::mat4 view = glm::lookAtRH(centre + glm::vec3(0.0F, 2.0F, 1.0F) * 200.0F, centre, glm::vec3(0, 1, 0));
  const float half_height = half_width / std::max(aspect, 1e-3F);
  const glm::mat4 proj = glm::orthoRH_ZO(-half_width, half_width, -half_height, half_height, 1.0F, 900.0F);
  const glm::mat4 m = proj * view;
  std::memcpy(in.frame.view_proj.data(), glm::value_ptr(m), sizeof(float) * 16);
  in.frame.shadow_view_proj = in.frame.view_proj;
  return in;
}

std::vector<uint8_t> to_srgb8(std::span<const Rgba> texels) {
  const auto byte = [](float linear) {
    const float c = std::clamp(linear, 0.0F, 1.0F);
    const float s = c <= 0.0031308F ? c * 12.92F : 1.055F * std::pow(c, 1.0F / 2.4F) - 0.055F;
    return static_cast<uint8_t>(std::lround(s * 255.0F));
  };
  std::vector<uint8_t> out;
  out.reserve(texels.size() * 4);
  for (const Rgba& t : texels) {
    out.insert(out.end(), {byte(t[0]), byte(t[1]), byte(t[2]), 255});
  }
  return out;
}

FrameInputs top_down_frame(float half) {
  FrameInputs in;
  Frame& f = in.frame;
  f.view_proj = {1.0F / half, 0, 0, 0, 0, 0, -0.01F, 0, 0, -1.0F / half, 0, 0, 0, 0, 0.5F, 1};
  f.shadow_view_proj = f.view_proj;
  const glm::vec3 sun = glm::normalize(glm::vec3(0.3F, 0.8F, 0.5F));
  f.sun_dir = {sun.x, sun.y, sun.z, 1.2F};
  f.sun_color = {1.0F, 0.95F, 0.9F, 0.0F};
  f.ambient = {0.3F, 0.32F, 0.35F, 0.0F};
  f.daylight = {1.0F, 1.0F, 1.0F, 0.0F};
  f.world = {0.0F, 0.0F, 0.0F, 0.0F};
  return in;
}

}  // namespace zarn_render::testing
