#include "zarn_gui/context.hpp"

#include <SDL_scancode.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "zarn_base/log.hpp"

namespace zarn_gui {
namespace {

constexpr std::string_view kImguiAtlasName = "zarn_gui::imgui_atlas";
constexpr std::string_view kGlyphAtlasName = "zarn_gui::glyphs";
constexpr float kMinDeltaSeconds = 1.0F / 10000.0F;
constexpr float kFirstDeltaSeconds = 1.0F / 60.0F;
// A text field's cursor blinks; its frame is asked for this often.
constexpr double kCursorBlinkSeconds = 0.5;
constexpr char32_t kLastImguiCharacter = 0xFFFF;

struct CharRange {
  uint32_t first;
  uint32_t last;
};
constexpr CharRange kImguiRanges[] = {
    {0x0020, 0x00FF},  // Latin-1, U+00D7 among it
    {0x0100, 0x017F},  // Latin Extended-A
    {0x0370, 0x03FF},  // Greek
    {0x0400, 0x04FF},  // Cyrillic
    {0x2000, 0x206F},  // General Punctuation, U+2026 and U+202F among it
    {0x25BE, 0x25BE},  // the drop-down arrow
};

ImTextureID texture_id(TextureId id) { return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(id.value)); }
TextureId from_texture_id(ImTextureID id) { return {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(id))}; }

void map_keys(ImGuiIO& io) {
  const std::pair<ImGuiKey_, SDL_Scancode> keys[] = {
      {ImGuiKey_Tab, SDL_SCANCODE_TAB},         {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
      {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
      {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
      {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
      {ImGuiKey_End, SDL_SCANCODE_END},          {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
      {ImGuiKey_Delete, SDL_SCANCODE_DELETE},    {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
      {ImGuiKey_Space, SDL_SCANCODE_SPACE},      {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
      {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},    {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
      {ImGuiKey_A, SDL_SCANCODE_A},              {ImGuiKey_C, SDL_SCANCODE_C},
      {ImGuiKey_V, SDL_SCANCODE_V},              {ImGuiKey_X, SDL_SCANCODE_X},
      {ImGuiKey_Y, SDL_SCANCODE_Y},              {ImGuiKey_Z, SDL_SCANCODE_Z},
  };
  for (const auto& [key, scancode] : keys) io.KeyMap[key] = scancode;
}

class CurrentContext {
 public:
  explicit CurrentContext(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~CurrentContext() {
    if (previous_ != nullptr) ImGui::SetCurrentContext(previous_);
  }
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;

 private:
  ImGuiContext* previous_;
};

}  // namespace

std::vector<uint32_t> imgui_glyph_ranges(std::string_view extra_characters) {
  std::vector<uint32_t> ranges;
  for (const CharRange& range : kImguiRanges) ranges.insert(ranges.end(), {range.first, range.last});
  size_t at = 0;
  const std::string_view text = extra_characters;
  while (at < text.size()) {
    const auto lead = static_cast<uint8_t>(text[at]);
    const size_t length = lead < 0x80 ? 1 : (lead & 0xE0U) == 0xC0U ? 2 : (lead & 0xF0U) == 0xE0U ? 3 : 4;
    if (at + length > text.size()) break;
    uint32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1FU) : length == 3 ? (lead & 0x0FU) : (lead & 0x07U);
    for (size_t i = 1; i < length; ++i) value = (value << 6U) | (static_cast<uint8_t>(text[at + i]) & 0x3FU);
    at += length;
    if (value >= 0x20 && value <= kLastImguiCharacter) ranges.insert(ranges.end(), {value, value});
  }
  return ranges;
}

void premultiply_style(ImGuiStyle& style) {
  for (ImVec4& colour : style.Colors) {
    const auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F)); };
    const Color32 c = premultiply(byte(colour.x), byte(colour.y), byte(colour.z), byte(colour.w));
    colour = {c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, c.a / 255.0F};
  }
  style.Alpha = 1.0F;
  style.DisabledAlpha = 1.0F;
}

std::expected<std::unique_ptr<Context>, std::string> Context::create(ContextOptions options) {
  std::unique_ptr<Context> context(new Context());
  context->options_ = std::move(options);
  context->pixels_per_point_ = context->options_.pixels_per_point > 0.0F ? context->options_.pixels_per_point : 1.0F;
  auto fonts = Fonts::create(context->options_.fonts, context->pixels_per_point_);
  if (!fonts) return std::unexpected(fonts.error());
  context->fonts_ = std::move(*fonts);

  context->imgui_ = ImGui::CreateContext();
  const CurrentContext current(context->imgui_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.BackendRendererName = "zarn_gui";
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  if (context->options_.feed_imgui_input) map_keys(io);
  ImGui::StyleColorsDark(&ImGui::GetStyle());
  premultiply_style(ImGui::GetStyle());
  context->style_ = std::make_shared<const Style>();
  bridge_to_imgui(*context->style_, ImGui::GetStyle());

  for (const uint32_t value : imgui_glyph_ranges(context->options_.extra_characters)) {
    context->imgui_ranges_.push_back(static_cast<uint16_t>(value));
  }
  context->imgui_ranges_.push_back(0);

  auto glyphs = context->textures_.set(std::string(kGlyphAtlasName), context->fonts_->glyph_cache().atlas_image(),
                                       {TextureFilter::Linear, TextureWrap::Clamp});
  if (!glyphs) return std::unexpected(glyphs.error().message);
  context->glyph_atlas_ = *glyphs;
  (void)context->fonts_->glyph_cache().take_changed();
  if (auto built = context->build_imgui_atlas(); !built) return std::unexpected(built.error());
  return context;
}

Context::~Context() {
  if (imgui_ != nullptr) ImGui::DestroyContext(imgui_);
}

std::expected<void, std::string> Context::build_imgui_atlas() {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  io.Fonts->FontBuilderFlags = 0;
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;
  const std::span<const uint8_t> bytes = dejavu_sans_bytes();
  const float size_pixels = options_.imgui_font_size * pixels_per_point_;
  if (io.Fonts->AddFontFromMemoryTTF(const_cast<uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), size_pixels,
                                     &config, reinterpret_cast<const ImWchar*>(imgui_ranges_.data())) == nullptr) {
    return std::unexpected("ImGui's font could not be added");
  }
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  if (pixels == nullptr || width <= 0 || height <= 0) return std::unexpected("ImGui's font atlas could not be built");
  ImageData image;
  image.size = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  image.rgba.assign(pixels, pixels + static_cast<ptrdiff_t>(width) * height * 4);
  image.alpha = Alpha::Straight;
  auto id = textures_.set(std::string(kImguiAtlasName), std::move(image), {TextureFilter::Linear, TextureWrap::Clamp});
  if (!id) return std::unexpected(id.error().message);
  imgui_atlas_ = *id;
  io.Fonts->SetTexID(texture_id(imgui_atlas_));
  io.Fonts->ClearTexData();
  io.FontGlobalScale = 1.0F / pixels_per_point_;
  atlas_pixels_per_point_ = pixels_per_point_;
  return {};
}

void Context::begin_pass(const RawInput& input) { start_pass(input, false); }

void Context::start_pass(const RawInput& input, bool repeat) {
  const CurrentContext current(imgui_);
  ++pass_;
  pass_in_frame_ = repeat ? 1 : 0;
  if (!repeat) discard_reasons_.clear();
  layers_.clear();
  repaint_.clear();
  cursor_ = Cursor::Default;
  access_nodes_.clear();
  modals_.clear();
  popup_open_ = false;
  pixels_per_point_ = std::isfinite(input.pixels_per_point) && input.pixels_per_point > 0.0F ? input.pixels_per_point : 1.0F;
  screen_size_ = input.screen_size;
  fonts_->set_pixels_per_point(pixels_per_point_);
  if (atlas_pixels_per_point_ != pixels_per_point_) {
    if (auto built = build_imgui_atlas(); !built) {
      zarn_base::log::logger("zarn_gui")->error("ImGui's font atlas: {}", built.error());
    }
  }
  // Input events reach a frame's first pass only.
  keys_.clear();
  std::vector<ActionRequest> actions;
  if (!repeat) {
    keys_ = input.keys;
    keys_.insert(keys_.end(), pushed_keys_.begin(), pushed_keys_.end());
    pushed_keys_.clear();
    actions = std::move(pushed_actions_);
    pushed_actions_.clear();
  }
  consumed_.assign(keys_.size(), false);
  const bool was_typing = ImGui::GetIO().WantTextInput;

  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {std::max(screen_size_.x, 1.0F), std::max(screen_size_.y, 1.0F)};
  io.DisplayFramebufferScale = {pixels_per_point_, pixels_per_point_};
  const float step = !started_ ? kFirstDeltaSeconds
                     : repeat  ? kMinDeltaSeconds
                               : std::max(static_cast<float>(input.time - last_time_), kMinDeltaSeconds);
  if (!repeat) {
    frame_step_ = step;
    predicted_interval_ = started_ ? std::clamp(0.8F * predicted_interval_ + 0.2F * step, 1.0F / 1000.0F, 1.0F) : step;
  }
  if (options_.feed_imgui_input) {
    io.DeltaTime = step;
    io.MousePos = input.pointer ? ImVec2{input.pointer->x, input.pointer->y} : ImVec2{-FLT_MAX, -FLT_MAX};
    for (size_t i = 0; i < kPointerButtons; ++i) io.MouseDown[i] = input.buttons[i];
    io.MouseWheel = repeat ? 0.0F : input.wheel.y;
    io.MouseWheelH = repeat ? 0.0F : input.wheel.x;
    for (const KeyEvent& key : keys_) {
      if (key.scancode >= 0 && key.scancode < static_cast<int32_t>(IM_ARRAYSIZE(io.KeysDown))) {
        io.KeysDown[key.scancode] = key.pressed;
      }
    }
    io.KeyCtrl = input.modifiers.ctrl;
    io.KeyShift = input.modifiers.shift;
    io.KeyAlt = input.modifiers.alt;
    io.KeySuper = input.modifiers.super;
    if (!repeat && !input.text.empty()) io.AddInputCharactersUTF8(input.text.c_str());
    if (input.focused != focused_) io.AddFocusEvent(input.focused);
  }
  focused_ = input.focused;
  last_time_ = input.time;
  started_ = true;
  pointer_ = input.pointer;
  primary_pressed_ = input.buttons[0] && !primary_down_;
  primary_down_ = input.buttons[0];
  ImGui::NewFrame();

  // Keyboard focus: Tab and Shift+Tab cycle, arrows move (not while a text field has the keys),
  // Enter and Space click the focused widget.
  Interaction::PassStart start;
  start.pointer = input.pointer;
  start.primary_down = input.buttons[0];
  start.pass = pass_;
  start.layer_order = previous_order_;
  start.modal = previous_modal_;
  start.actions = std::move(actions);
  for (const KeyEvent& key : keys_) {
    if (!key.pressed) continue;
    const Modifiers& m = key.modifiers;
    const bool plain = !m.ctrl && !m.alt && !m.super;
    if (key.scancode == static_cast<int32_t>(Key::Tab) && plain) {
      start.moves.push_back(m.shift ? FocusMove::Previous : FocusMove::Next);
    } else if (!was_typing && plain && !m.shift) {
      switch (static_cast<Key>(key.scancode)) {
        case Key::ArrowLeft: start.moves.push_back(FocusMove::Left); break;
        case Key::ArrowRight: start.moves.push_back(FocusMove::Right); break;
        case Key::ArrowUp: start.moves.push_back(FocusMove::Up); break;
        case Key::ArrowDown: start.moves.push_back(FocusMove::Down); break;
        case Key::Enter:
        case Key::Space: start.keyboard_click = true; break;
        default: break;
      }
    }
  }
  // Tab moves the layer's focus, not ImGui's (which would cycle only its text fields).
  (void)consume_key(Key::Tab, {});
  (void)consume_key(Key::Tab, {.shift = true});
  interaction_.begin_pass(start);
  if (interaction_.hover_target() != last_hover_) {
    last_hover_ = interaction_.hover_target();
    hovered_since_ = last_time_;
  }
  for (auto& [name, hook] : hooks_) hook(*this);
}

Context::Layer& Context::layer(LayerId id) {
  auto [it, made] = layers_.try_emplace(id);
  if (made) {
    it->second.first_use = ++uses_;
    if (ranks_.try_emplace(id, next_rank_ + 1).second) ++next_rank_;
  }
  return it->second;
}

LayerId Context::layer_of_window(const ImGuiWindow* window) const {
  const auto found = window_orders_.find(window->RootWindow->ID);
  return {found != window_orders_.end() ? found->second : Order::Middle, window->ID};
}

void Context::set_window_order(uint32_t imgui_window, Order order) { window_orders_[imgui_window] = order; }

void Context::move_to_top(LayerId id) { ranks_[id] = ++next_rank_; }

PaintList Context::layer_shapes(LayerId id) {
  const CurrentContext current(imgui_);
  const auto found = layers_.find(id);
  if (found == layers_.end()) return {};
  capture(found->second);
  return found->second.list;
}

void Context::repaint(LayerId into, const PaintList& shapes, TSTransform transform, float opacity) {
  Layer& target = layer(into);
  for (const ClippedShape& shape : shapes.shapes()) target.list.add(shape.clip, shape.shape);
  target.transform = transform;
  target.opacity = opacity;
}

void Context::request_discard(std::string reason) {
  if (pass_in_frame_ == 0) discard_reasons_.push_back(std::move(reason));
}

void Context::on_begin_pass(std::string name, std::function<void(Context&)> hook) {
  for (auto& [existing, fn] : hooks_) {
    if (existing == name) {
      fn = std::move(hook);
      return;
    }
  }
  hooks_.emplace_back(std::move(name), std::move(hook));
}

void Context::set_style(SharedStyle style) {
  if (!style) return;
  style_ = std::move(style);
  const CurrentContext current(imgui_);
  bridge_to_imgui(*style_, ImGui::GetStyle());
}

int Context::count_pressed(Key key, Modifiers modifiers) const {
  int count = 0;
  for (size_t i = 0; i < keys_.size(); ++i) {
    const KeyEvent& event = keys_[i];
    if (!consumed_[i] && event.pressed && event.scancode == static_cast<int32_t>(key) && event.modifiers == modifiers) ++count;
  }
  return count;
}

int Context::consume_key(Key key, Modifiers modifiers) {
  int count = 0;
  for (size_t i = 0; i < keys_.size(); ++i) {
    const KeyEvent& event = keys_[i];
    if (consumed_[i] || !event.pressed || event.scancode != static_cast<int32_t>(key) || !(event.modifiers == modifiers)) {
      continue;
    }
    consumed_[i] = true;
    ++count;
  }
  if (count > 0 && options_.feed_imgui_input) {
    const CurrentContext current(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    const auto code = static_cast<int32_t>(key);
    if (code >= 0 && code < static_cast<int32_t>(IM_ARRAYSIZE(io.KeysDown))) {
      io.KeysDown[code] = false;
      io.KeysDownDuration[code] = -1.0F;
    }
  }
  return count;
}

Response Context::interact(LayerId layer, Rect rect, Id id, Sense sense, bool enabled) {
  return interaction_.interact(layer, rect, id, sense, enabled);
}

bool Context::wants_keyboard_input() const {
  const CurrentContext current(imgui_);
  return ImGui::GetIO().WantTextInput;
}

float ease(Ease kind, float t) {
  t = std::isfinite(t) ? std::clamp(t, 0.0F, 1.0F) : 1.0F;
  if (kind == Ease::Linear) return t;
  const float u = 1.0F - t;
  return 1.0F - u * u * u;
}

namespace {

struct Animation {
  double start = 0.0;
  float from = 0.0F;
  float to = 0.0F;
};

float animation_value(const Animation& a, double now, float duration, Ease kind) {
  const float t = duration > 0.0F ? static_cast<float>((now - a.start) / duration) : 1.0F;
  return a.from + (a.to - a.from) * ease(kind, t);
}

}  // namespace

float Context::animate_value(Id id, float target, float duration, Ease kind) {
  const Id key = id.with("zarn_gui::animation");
  const auto state = memory_.get<Animation>(key);
  if (!state) {
    memory_.insert(key, Animation{last_time_, target, target});
    return target;
  }
  Animation a = *state;
  if (std::abs(a.to - target) > 1e-6F) {
    a = {last_time_, animation_value(a, last_time_, duration, kind), target};
    memory_.insert(key, a);
  }
  const float value = animation_value(a, last_time_, duration, kind);
  if (value != target) request_repaint();
  return value;
}

float Context::animate_bool(Id id, bool value, float duration, Ease kind) {
  return animate_value(id, value ? 1.0F : 0.0F, duration, kind);
}

float Context::animate_bool_from(Id id, bool value, bool first, float duration, Ease kind) {
  const Id key = id.with("zarn_gui::animation");
  if (!memory_.get<Animation>(key)) {
    const float start = first ? 1.0F : 0.0F;
    memory_.insert(key, Animation{last_time_, start, start});
  }
  return animate_bool(id, value, duration, kind);
}

void Context::capture(Layer& layer) {
  ImDrawList* list = layer.source;
  if (list == nullptr || list->_Splitter._Count > 1) return;  // channels are merged before their geometry is taken
  const int total = list->IdxBuffer.Size;
  if (total < layer.captured_indices) {
    layer.captured_indices = 0;
    layer.captured_commands = 0;
  }
  // Commands before the last two seen are whole: only the last may have grown, or the one before
  // when ImGui merged an empty last command into it.
  for (int c = std::min(layer.captured_commands, list->CmdBuffer.Size); c < list->CmdBuffer.Size; ++c) {
    const ImDrawCmd& command = list->CmdBuffer[c];
    if (command.UserCallback != nullptr) continue;
    const int begin = std::max(static_cast<int>(command.IdxOffset), layer.captured_indices);
    const int end = std::min(static_cast<int>(command.IdxOffset + command.ElemCount), total);
    if (begin >= end) continue;
    uint32_t low = UINT32_MAX;
    uint32_t high = 0;
    for (int i = begin; i < end; ++i) {
      low = std::min<uint32_t>(low, list->IdxBuffer[i]);
      high = std::max<uint32_t>(high, list->IdxBuffer[i]);
    }
    Mesh mesh;
    mesh.texture = from_texture_id(command.TextureId);
    mesh.vertices.reserve(high - low + 1);
    for (uint32_t v = low; v <= high; ++v) {
      const ImDrawVert& vertex = list->VtxBuffer[static_cast<int>(command.VtxOffset + v)];
      Color32 color = Color32::unpacked(vertex.col);
      // ImGui fades anti-aliased edges to its colour at alpha 0, which is additive in premultiplied form.
      if (color.a == 0) color = Color32::transparent();
      mesh.vertices.push_back({{vertex.pos.x, vertex.pos.y}, {vertex.uv.x, vertex.uv.y}, color});
    }
    mesh.indices.reserve(static_cast<size_t>(end - begin));
    for (int i = begin; i < end; ++i) mesh.indices.push_back(list->IdxBuffer[i] - low);
    const Rect clip{{command.ClipRect.x, command.ClipRect.y}, {command.ClipRect.z, command.ClipRect.w}};
    layer.list.add(clip, Shape{MeshShape{std::make_shared<const Mesh>(std::move(mesh))}});
  }
  layer.captured_indices = total;
  layer.captured_commands = std::max(list->CmdBuffer.Size - 2, 0);  // an empty last command may merge into the one before
}

Painter Context::layer_painter(LayerId id) { return Painter(layer(id).list, screen_rect()); }

LayerId Context::window_layer() {
  const CurrentContext current(imgui_);
  return layer_of_window(ImGui::GetCurrentWindow());
}

Painter Context::window_painter() {
  const CurrentContext current(imgui_);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const LayerId id = layer_of_window(window);
  Layer& state = layer(id);
  state.source = window->DrawList;
  const ImVec2 min = window->DrawList->GetClipRectMin();
  const ImVec2 max = window->DrawList->GetClipRectMax();
  return Painter(state.list, {{min.x, min.y}, {max.x, max.y}}, [this, id] {
    if (auto found = layers_.find(id); found != layers_.end()) capture(found->second);
  });
}

void Context::set_layer_transform(LayerId id, TSTransform transform) { layer(id).transform = transform; }
void Context::set_layer_opacity(LayerId id, float opacity) { layer(id).opacity = opacity; }

void Context::sync_glyph_atlas() {
  GlyphCache& cache = fonts_->glyph_cache();
  if (!cache.take_changed()) return;
  if (auto replaced = textures_.replace(glyph_atlas_, cache.atlas_image()); !replaced) {
    zarn_base::log::logger("zarn_gui")->error("glyph atlas: {}", replaced.error().message);
  }
}

PassOutput Context::end_pass() {
  const CurrentContext current(imgui_);
  ImGuiContext& g = *imgui_;
  // ImGui's window order follows the layer order, so its own hovering agrees with the layers.
  std::vector<std::pair<std::pair<Order, uint64_t>, ImGuiWindow*>> areas;
  for (ImGuiWindow* window : g.Windows) {
    const auto found = window_orders_.find(window->ID);
    if (found == window_orders_.end() || !window->Active) continue;
    const auto rank = ranks_.find(LayerId{found->second, window->ID});
    areas.push_back({{found->second, rank != ranks_.end() ? rank->second : 0}, window});
  }
  std::sort(areas.begin(), areas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [key, window] : areas) ImGui::BringWindowToDisplayFront(window);

  // The layer's pointer shape reaches the window through ImGui's backend at the next frame.
  if (cursor_ == Cursor::PointingHand) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (cursor_ == Cursor::Text) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  ImGui::Render();
  const ImDrawData* data = ImGui::GetDrawData();
  // ImGui's windows in its drawing order (children after their parents), with their layers.
  std::vector<std::pair<const ImGuiWindow*, LayerId>> windows;
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i) {
    ImDrawList* list = data->CmdLists[i];
    for (const ImGuiWindow* window : g.Windows) {
      if (window->DrawList != list) continue;
      const LayerId id = layer_of_window(window);
      Layer& state = layer(id);
      state.source = list;
      capture(state);
      windows.emplace_back(window, id);
      break;
    }
  }
  const auto is_area = [&](const ImGuiWindow* window) { return window_orders_.contains(window->RootWindow->ID); };

  // Painting order: by order; plain ImGui windows first among the middle layers, in ImGui's order;
  // then every other layer by rank (first seen, or moved to the top), an area's child windows
  // right after it.
  std::vector<LayerId> order;
  for (const Order band : {Order::Background, Order::Middle, Order::Foreground, Order::Tooltip, Order::Topmost}) {
    if (band == Order::Middle) {
      for (const auto& [window, id] : windows) {
        if (!is_area(window)) order.push_back(id);
      }
    }
    std::vector<std::pair<uint64_t, LayerId>> others;
    for (const auto& [id, state] : layers_) {
      if (id.order != band) continue;
      const auto window = std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.second == id; });
      if (window != windows.end() && (!is_area(window->first) || window->first->RootWindow != window->first)) continue;
      others.emplace_back(ranks_[id], id);
    }
    std::sort(others.begin(), others.end());
    for (const auto& [rank, id] : others) {
      order.push_back(id);
      for (const auto& [window, child] : windows) {
        if (window->RootWindow != window && window->RootWindow->ID == id.id && is_area(window)) order.push_back(child);
      }
    }
  }
  previous_order_ = order;
  previous_modal_.reset();
  size_t modal_rank = 0;
  for (const LayerId& modal : modals_) {
    const auto at = static_cast<size_t>(std::find(order.begin(), order.end(), modal) - order.begin());
    if (at < order.size() && (!previous_modal_ || at > modal_rank)) {
      previous_modal_ = modal;
      modal_rank = at;
    }
  }
  previous_popup_open_ = popup_open_;
  scroll_target_.reset();

  sync_glyph_atlas();
  PassOutput output;
  output.pixels_per_point = pixels_per_point_;
  output.screen_size = screen_size_;
  TessellationOptions options;
  options.pixels_per_point = pixels_per_point_;
  options.glyph_atlas = glyph_atlas_;
  options.glyph_atlas_size = fonts_->glyph_cache().atlas_size();
  for (const LayerId& id : order) {
    Layer& state = layers_.at(id);
    DrawList draw_list;
    tessellate(state.list, state.transform, state.opacity, options, draw_list);
    output.draw_lists.push_back(std::move(draw_list));
    output.layers.push_back({id, std::move(state.list), state.transform, state.opacity});
  }
  layers_.clear();
  if (ImGui::GetIO().WantTextInput) repaint_.after(kCursorBlinkSeconds);
  output.repaint_after = repaint_.delay();
  output.cursor = cursor_;
  output.access_nodes = std::move(access_nodes_);
  access_nodes_.clear();
  output.discard_reasons = discard_reasons_;
  fonts_->end_pass();
  textures_.receive();
  return output;
}

PassOutput Context::run(const RawInput& input, const std::function<void(Context&)>& body) {
  start_pass(input, false);
  if (body) body(*this);
  PassOutput output = end_pass();
  if (discard_reasons_.empty()) return output;
  start_pass(input, true);
  if (body) body(*this);
  return end_pass();
}

}  // namespace zarn_gui
