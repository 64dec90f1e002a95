#include "zarn_ui/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>

#include "zarn_base/log.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/look.hpp"
#include "zarn_ui/theme.hpp"

// The built-in interface fonts, made at build time from DejaVu Sans Condensed (paths given by CMake).
#define ZARN_UI_EMBED(symbol, path)                                                        \
  __asm__(".section .rodata\n.balign 16\n.global " #symbol "\n" #symbol ":\n.incbin \"" path \
          "\"\n.global " #symbol "_end\n" #symbol "_end:\n.byte 0\n.previous\n")
ZARN_UI_EMBED(zarn_ui_semi_condensed, ZARN_UI_SEMI_CONDENSED);
ZARN_UI_EMBED(zarn_ui_extra_condensed, ZARN_UI_EXTRA_CONDENSED);
#undef ZARN_UI_EMBED

extern "C" {
extern const uint8_t zarn_ui_semi_condensed[];
extern const uint8_t zarn_ui_semi_condensed_end[];
extern const uint8_t zarn_ui_extra_condensed[];
extern const uint8_t zarn_ui_extra_condensed_end[];
}

namespace zarn_ui::theme {

zarn_gui::Id battle_font_id() { return zarn_gui::Id::of("zarn_ui::theme::battle_font"); }

bool has_battle_font(zarn_gui::Context& ctx) { return ctx.memory().get<BattleFont>(battle_font_id()).has_value(); }

zarn_gui::FontId strong(float size) {
  return {size, std::string(LOOK != 0 && HUD_FONT != 0 ? kHudStrong : kStrong)};
}

zarn_gui::FontId display(float size) {
  return {size, std::string(LOOK != 0 && HUD_FONT != 0 ? kHudDisplay : kDisplay)};
}

namespace {

void set_text_styles(zarn_gui::Style& style, float small, float body, float button, float heading, float mono) {
  using zarn_gui::TextStyle;
  const std::string proportional(zarn_gui::kProportional);
  style.text_styles[TextStyle::Small] = {small, proportional};
  style.text_styles[TextStyle::Body] = {body, proportional};
  style.text_styles[TextStyle::Button] = strong(button);
  style.text_styles[TextStyle::Heading] = display(heading);
  style.text_styles[TextStyle::Monospace] = {mono, std::string(zarn_gui::kMonospace)};
}

}  // namespace

void roomy(zarn_gui::Style& style) {
  set_text_styles(style, 12.0F, 14.5F, 14.0F, 26.0F, 12.5F);
  zarn_gui::Spacing& s = style.spacing;
  s.item_spacing = {8.0F, 7.0F};
  s.button_padding = {12.0F, 5.0F};
  s.interact_size = {40.0F, 26.0F};
  s.window_margin = zarn_gui::Margin::same(12.0F);
  s.menu_margin = zarn_gui::Margin::same(6.0F);
  s.slider_width = 230.0F;
  s.combo_width = 220.0F;
  s.text_edit_width = 230.0F;
  s.icon_width = 16.0F;
  s.icon_width_inner = 9.0F;
  s.icon_spacing = 8.0F;
  s.scroll = zarn_gui::ScrollStyle{.floating = true,
                                   .bar_width = 8.0F,
                                   .handle_min_length = 28.0F,
                                   .bar_inner_margin = 0.0F,
                                   .bar_outer_margin = 2.0F,
                                   .floating_width = 5.0F,
                                   .floating_allocated_width = 12.0F,
                                   .foreground_color = true,
                                   .dormant_background_opacity = 0.0F,
                                   .active_background_opacity = 0.4F,
                                   .interact_background_opacity = 0.7F,
                                   .dormant_handle_opacity = 0.45F,
                                   .active_handle_opacity = 0.7F,
                                   .interact_handle_opacity = 1.0F};
}

void compact(zarn_gui::Style& style) {
  set_text_styles(style, 11.0F, 13.0F, 12.5F, 22.0F, 11.5F);
  const zarn_gui::Spacing defaults;
  zarn_gui::Spacing& s = style.spacing;
  s.item_spacing = defaults.item_spacing;
  s.button_padding = defaults.button_padding;
  s.interact_size = defaults.interact_size;
  s.window_margin = zarn_gui::Margin::same(8.0F);
  s.menu_margin = defaults.menu_margin;
  s.slider_width = defaults.slider_width;
  s.combo_width = defaults.combo_width;
  s.text_edit_width = defaults.text_edit_width;
  s.icon_width = defaults.icon_width;
  s.icon_width_inner = defaults.icon_width_inner;
  s.icon_spacing = defaults.icon_spacing;
  s.scroll = defaults.scroll;
}

std::optional<Cjk> Cjk::of(std::string_view language) {
  std::string folded(language);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t dash = folded.find('-', start);
    parts.push_back(std::string_view(folded).substr(start, dash == std::string::npos ? dash : dash - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  if (parts[0].size() != 2) return std::nullopt;
  if (parts[0] == "zh") {
    for (size_t n = 1; n < parts.size(); ++n) {
      if (parts[n] == "tw" || parts[n] == "hk" || parts[n] == "mo" || parts[n] == "hant") {
        return Cjk{Kind::TraditionalChinese};
      }
    }
    return Cjk{Kind::SimplifiedChinese};
  }
  if (parts[0] == "ja") return Cjk{Kind::Japanese};
  if (parts[0] == "ko") return Cjk{Kind::Korean};
  return std::nullopt;
}

std::optional<std::filesystem::path> windows_fonts() {
  const char* windir = std::getenv("WINDIR");
  if (windir == nullptr || *windir == '\0') return std::nullopt;
  return std::filesystem::path(windir) / "Fonts";
}

std::shared_ptr<const std::vector<uint8_t>> font_file(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::vector<std::pair<std::filesystem::path, std::shared_ptr<const std::vector<uint8_t>>>> files;
  const std::lock_guard lock(mutex);
  for (const auto& [known, bytes] : files) {
    if (known == path) return bytes;
  }
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::vector<uint8_t> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.bad()) bytes = std::make_shared<const std::vector<uint8_t>>(std::move(read));
  }
  files.emplace_back(path, bytes);
  return bytes;
}

}  // namespace zarn_ui::theme

namespace zarn_ui::theme {
namespace {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
using zarn_data::font::VerticalMetrics;

constexpr std::string_view kLogTarget = "zarn_ui::theme";
constexpr std::string_view kRegular = "ui-regular";
constexpr std::string_view kStrongFace = "ui-strong";
constexpr std::string_view kDisplayFace = "ui-display";
constexpr std::string_view kBattle = "battle";
// The toolkit's default faces that get their own centring offset, and the monospace one that the
// strong and display lists take after the proportional defaults.
constexpr std::string_view kDefaultSans = "DejaVuSans";
constexpr std::string_view kDefaultMono = "DejaVuSansMono";
constexpr float kRegularWeight = 400.0F;
constexpr float kStrongWeight = 600.0F;
constexpr float kDisplayWeight = 700.0F;
constexpr float kDisplayWidth = 75.0F;
constexpr float kMinBattleScale = 0.25F;
constexpr float kMaxBattleScale = 4.0F;
constexpr float kCompactAnimationSeconds = 0.12F;

constexpr uint32_t kCollectionTag = 0x74746366;  // "ttcf"
constexpr uint32_t kTrueTypeVersion = 0x00010000;
constexpr uint32_t kAppleTrueTypeTag = 0x74727565;  // "true"
constexpr uint32_t kOpenTypeTag = 0x4F54544F;       // "OTTO"
constexpr uint64_t kCollectionHeaderBytes = 12;
constexpr uint64_t kDirectoryHeaderBytes = 12;
constexpr uint64_t kTableRecordBytes = 16;

struct CjkFiles {
  std::string_view regular;
  std::string_view bold;
  uint32_t windows_index;
  uint32_t noto_index;
};

// Indexed by Cjk::Kind.
constexpr std::array<CjkFiles, 4> kCjkFiles = {{{"msyh.ttc", "msyhbd.ttc", 1, 2},
                                                {"msjh.ttc", "msjhbd.ttc", 1, 3},
                                                {"YuGothM.ttc", "YuGothB.ttc", 1, 0},
                                                {"malgun.ttf", "malgunbd.ttf", 0, 1}}};
constexpr std::string_view kNotoRegular = "NotoSansCJK-Regular.ttc";
constexpr std::string_view kNotoBold = "NotoSansCJK-Bold.ttc";

std::optional<uint32_t> u32_at(std::span<const uint8_t> bytes, uint64_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
  return (uint32_t{bytes[offset]} << 24U) | (uint32_t{bytes[offset + 1]} << 16U) |
         (uint32_t{bytes[offset + 2]} << 8U) | uint32_t{bytes[offset + 3]};
}

std::optional<uint16_t> u16_at(std::span<const uint8_t> bytes, uint64_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 2) return std::nullopt;
  return static_cast<uint16_t>((uint32_t{bytes[offset]} << 8U) | uint32_t{bytes[offset + 1]});
}

std::optional<VerticalMetrics> metrics_of(const Bytes& bytes, uint32_t index) {
  if (!bytes) return std::nullopt;
  return zarn_data::font::vmetrics(std::as_bytes(std::span(*bytes)), index);
}

// The distance, in font sizes, that moves the middle of the capitals to the middle of the line.
float centring_offset(const std::optional<VerticalMetrics>& m) {
  if (!m) return 0.0F;
  return (m->ascent + m->descent + m->line_gap) / 2.0F - (m->ascent - m->cap_height / 2.0F);
}

bool has_weight_axis(const std::vector<uint8_t>& bytes) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  bool found = false;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0) {
    FT_MM_Var* axes = nullptr;
    if (FT_HAS_MULTIPLE_MASTERS(face) && FT_Get_MM_Var(face, &axes) == 0) {
      constexpr FT_ULong kWeightTag = FT_MAKE_TAG('w', 'g', 'h', 't');
      for (FT_UInt i = 0; i < axes->num_axis; ++i) found = found || axes->axis[i].tag == kWeightTag;
      FT_Done_MM_Var(library, axes);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return found;
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  return std::ranges::equal(text, lower, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// Steps 1 to 3 of the face search: the first sound candidate's bytes and face index.
std::optional<FaceBytes> find_cjk(Cjk::Kind kind, bool bold) {
  const CjkFiles& files = kCjkFiles[static_cast<size_t>(kind)];
  if (const auto folder = windows_fonts()) {
    const Bytes bytes = font_file(*folder / (bold ? files.bold : files.regular));
    // A single font holds face 0 only.
    if (bytes && detail::face_is_sound(*bytes, files.windows_index, files.windows_index == 0)) {
      return FaceBytes{bytes, files.windows_index};
    }
  }
  for (const std::filesystem::path& folder : detail::noto_folders()) {
    const Bytes bytes = font_file(folder / (bold ? kNotoBold : kNotoRegular));
    // Japanese may come as a single OpenType font.
    if (bytes && detail::face_is_sound(*bytes, files.noto_index, kind == Cjk::Kind::Japanese)) {
      return FaceBytes{bytes, files.noto_index};
    }
  }
  return std::nullopt;
}

std::string cjk_name(Cjk::Kind kind, bool bold) {
  const CjkFiles& files = kCjkFiles[static_cast<size_t>(kind)];
  return "cjk-" + std::string(bold ? files.bold : files.regular) + "-" + std::to_string(files.windows_index);
}

const Bytes& interface_bytes(const Bytes& bahnschrift) { return bahnschrift ? bahnschrift : semi_condensed_bytes(); }

zarn_gui::FontData variable_face(const Bytes& bytes, std::vector<zarn_gui::VariationCoordinate> variations) {
  zarn_gui::FontData face{.bytes = bytes, .index = 0, .variations = std::move(variations)};
  face.tweak.y_offset_factor = centring_offset(metrics_of(bytes, 0));
  return face;
}

void append(std::vector<std::string>& list, const std::vector<std::string>& more) {
  list.insert(list.end(), more.begin(), more.end());
}

Bytes copy_of(const uint8_t* begin, const uint8_t* end) { return std::make_shared<const std::vector<uint8_t>>(begin, end); }

}  // namespace

const Bytes& semi_condensed_bytes() {
  static const Bytes bytes = copy_of(zarn_ui_semi_condensed, zarn_ui_semi_condensed_end);
  return bytes;
}

const Bytes& extra_condensed_bytes() {
  static const Bytes bytes = copy_of(zarn_ui_extra_condensed, zarn_ui_extra_condensed_end);
  return bytes;
}

namespace detail {

std::vector<std::filesystem::path>& noto_folders() {
  static std::vector<std::filesystem::path> folders = {"/usr/share/fonts/opentype/noto", "/usr/share/fonts/noto-cjk",
                                                       "/usr/share/fonts/google-noto-cjk", "/usr/share/fonts/OTF"};
  return folders;
}

bool face_is_sound(std::span<const uint8_t> bytes, uint32_t index, bool single) {
  uint64_t start = 0;
  if (u32_at(bytes, 0) == kCollectionTag) {
    const auto count = u32_at(bytes, 8);
    if (bytes.size() < kCollectionHeaderBytes || !count || index >= *count) return false;
    const auto offset = u32_at(bytes, kCollectionHeaderBytes + uint64_t{4} * index);
    if (!offset) return false;
    start = *offset;
  } else if (!single || index != 0) {
    return false;
  }
  const auto version = u32_at(bytes, start);
  if (!version || (*version != kTrueTypeVersion && *version != kAppleTrueTypeTag && *version != kOpenTypeTag)) {
    return false;
  }
  const auto tables = u16_at(bytes, start + 4);
  return tables && start + kDirectoryHeaderBytes + kTableRecordBytes * *tables <= bytes.size();
}

Bytes choose_interface_font() {
  if (const char* choice = std::getenv("ZARN_UI_FONT"); choice != nullptr && equals_ignoring_ascii_case(choice, "bundled")) {
    return nullptr;
  }
  const auto folder = windows_fonts();
  if (!folder) return nullptr;
  Bytes bytes = font_file(*folder / "bahnschrift.ttf");
  if (!bytes) return nullptr;
  if (!face_is_sound(*bytes, 0, true) || !has_weight_axis(*bytes)) {
    zarn_base::log::logger(kLogTarget)->info("Bahnschrift unusable; the interface is in Sofia Sans");
    return nullptr;
  }
  return bytes;
}

zarn_gui::FontDefinitions font_definitions(const Bytes& bahnschrift, const std::optional<BattleFont>& battle,
                                           std::string_view language, bool with_cjk) {
  using zarn_gui::VariationCoordinate;
  zarn_gui::FontDefinitions defs = zarn_gui::FontDefinitions::defaults();
  std::vector<std::string>& proportional = defs.families[std::string(zarn_gui::kProportional)];
  std::vector<std::string>& monospace = defs.families[std::string(zarn_gui::kMonospace)];
  std::vector<std::string> defaults = proportional;
  if (defs.font_data.contains(std::string(kDefaultMono)) && std::ranges::find(defaults, kDefaultMono) == defaults.end()) {
    defaults.emplace_back(kDefaultMono);
  }
  proportional = defaults;

  const Bytes& interface = interface_bytes(bahnschrift);
  const std::optional<VerticalMetrics> interface_metrics = metrics_of(interface, 0);
  for (const std::string_view name : {kDefaultMono, kDefaultSans}) {
    const auto found = defs.font_data.find(std::string(name));
    if (found == defs.font_data.end()) continue;
    if (const auto m = metrics_of(found->second.bytes, found->second.index)) {
      found->second.tweak.y_offset_factor = centring_offset(m);
    }
  }

  const auto weight = [](float value) { return VariationCoordinate{"wght", value}; };
  defs.font_data[std::string(kRegular)] = variable_face(interface, {weight(kRegularWeight)});
  defs.font_data[std::string(kStrongFace)] = variable_face(interface, {weight(kStrongWeight)});
  defs.font_data[std::string(kDisplayFace)] =
      bahnschrift ? variable_face(bahnschrift, {weight(kDisplayWeight), VariationCoordinate{"wdth", kDisplayWidth}})
                  : variable_face(extra_condensed_bytes(), {weight(kDisplayWeight)});
  proportional.insert(proportional.begin(), std::string(kRegular));
  std::vector<std::string> strong_list{std::string(kStrongFace)};
  std::vector<std::string> display_list{std::string(kDisplayFace)};
  append(strong_list, defaults);
  append(display_list, defaults);

  std::vector<std::string> bold_names;
  std::vector<std::string> regular_names;
  if (with_cjk) {
    const std::optional<Cjk> kind = Cjk::of(language);
    if (kind) {
      if (auto face = kind->face(true, interface_metrics)) {
        bold_names.push_back(face->name);
        defs.font_data[face->name] = std::move(face->data);
      }
    }
    std::vector<Cjk> regular_kinds;
    if (kind) regular_kinds.push_back(*kind);
    regular_kinds.push_back(Cjk{Cjk::Kind::SimplifiedChinese});
    regular_kinds.push_back(Cjk{Cjk::Kind::Korean});
    for (const Cjk& each : regular_kinds) {
      if (std::ranges::find(regular_names, cjk_name(each.kind, false)) != regular_names.end()) continue;
      if (auto face = each.face(false, interface_metrics)) {
        regular_names.push_back(face->name);
        defs.font_data[face->name] = std::move(face->data);
      }
    }
  }
  append(proportional, regular_names);
  append(monospace, regular_names);
  append(strong_list, bold_names);
  append(strong_list, regular_names);
  append(display_list, bold_names);
  append(display_list, regular_names);

  std::vector<std::string> hud_strong = strong_list;
  std::vector<std::string> hud_display = display_list;
  if (battle && battle->face) {
    defs.font_data[std::string(kBattle)] = *battle->face;
    hud_strong.insert(hud_strong.begin(), std::string(kBattle));
    hud_display.insert(hud_display.begin(), std::string(kBattle));
  }
  defs.families[std::string(kStrong)] = std::move(strong_list);
  defs.families[std::string(kDisplay)] = std::move(display_list);
  defs.families[std::string(kHudStrong)] = std::move(hud_strong);
  defs.families[std::string(kHudDisplay)] = std::move(hud_display);
  return defs;
}

}  // namespace detail

namespace bahnschrift {
const Bytes& found() {
  static const Bytes FOUND = detail::choose_interface_font();
  return FOUND;
}
}  // namespace bahnschrift

std::optional<Cjk::Face> Cjk::face(bool bold, const std::optional<VerticalMetrics>& interface) const {
  const std::optional<FaceBytes> found = find_cjk(kind, bold);
  if (!found) return std::nullopt;
  Face face{.name = cjk_name(kind, bold), .data = zarn_gui::FontData{.bytes = found->bytes, .index = found->index}};
  const std::optional<VerticalMetrics> own = metrics_of(found->bytes, found->index);
  if (interface && own) {
    // The interface line's middle, shifted like the interface face, minus the CJK line's middle.
    face.data.tweak.y_offset_factor = (interface->cap_height + own->descent + own->line_gap - own->ascent) / 2.0F;
  }
  return face;
}

std::vector<FaceBytes> fallback_faces() {
  std::vector<Cjk::Kind> kinds;
  if (const auto kind = Cjk::of(i18n::language())) kinds.push_back(kind->kind);
  for (const Cjk::Kind kind : {Cjk::Kind::SimplifiedChinese, Cjk::Kind::Japanese, Cjk::Kind::Korean,
                               Cjk::Kind::TraditionalChinese}) {
    kinds.push_back(kind);
  }
  std::vector<FaceBytes> faces;
  for (const Cjk::Kind kind : kinds) {
    const auto found = find_cjk(kind, false);
    if (found && std::ranges::find(faces, *found) == faces.end()) faces.push_back(*found);
  }
  return faces;
}

bool install_fonts(zarn_gui::Context& ctx) {
  const Bytes& bahnschrift = bahnschrift::found();
  const std::optional<BattleFont> battle = ctx.memory().get<BattleFont>(battle_font_id());
  const std::string language = i18n::language();
  auto installed = ctx.fonts().set_definitions(detail::font_definitions(bahnschrift, battle, language));
  if (!installed) {
    // A system CJK font that looked sound but that the font reader refuses must not cost the
    // interface its own families.
    zarn_base::log::logger(kLogTarget)->warn("interface fonts: {}; installing them without the CJK faces",
                                             installed.error());
    installed = ctx.fonts().set_definitions(detail::font_definitions(bahnschrift, battle, language, false));
    if (!installed) zarn_base::log::logger(kLogTarget)->error("interface fonts: {}", installed.error());
  }
  return bahnschrift != nullptr;
}

void follow_language(zarn_gui::Context& ctx) {
  const zarn_gui::Id id = zarn_gui::Id::of("zarn-fonts-language");
  const bool first = !ctx.memory().get<uint32_t>(id).has_value();
  ctx.memory().insert<uint32_t>(id, i18n::GENERATION.load());
  if (!first) return;
  ctx.on_begin_pass("zarn-fonts-language", [id](zarn_gui::Context& context) {
    const uint32_t current = i18n::GENERATION.load();
    if (context.memory().get<uint32_t>(id) == current) return;
    context.memory().insert<uint32_t>(id, current);
    install_fonts(context);
    context.request_repaint();
  });
}

void follow_fonts(zarn_gui::Context& ctx, zarn_gui::Context& source) {
  const auto mine = ctx.memory().get<BattleFont>(battle_font_id());
  const auto theirs = source.memory().get<BattleFont>(battle_font_id());
  if (!mine && !theirs) return;
  if (mine && theirs && mine->face == theirs->face) return;
  if (theirs) {
    ctx.memory().insert(battle_font_id(), *theirs);
  } else {
    ctx.memory().remove(battle_font_id());
  }
  install_fonts(ctx);
  ctx.request_repaint();
}

bool set_battle_font(zarn_gui::Context& ctx, Bytes bytes) {
  if (bytes && !zarn_data::font::reads(std::as_bytes(std::span(*bytes)))) return false;
  const auto held = ctx.memory().get<BattleFont>(battle_font_id());
  if (bytes && held && (held->bytes == bytes || (held->bytes && *held->bytes == *bytes))) return true;
  if (!bytes && !held) return true;
  if (!bytes) {
    ctx.memory().remove(battle_font_id());
  } else {
    auto copy = std::make_shared<const std::vector<uint8_t>>(*bytes);
    const std::optional<VerticalMetrics> own = metrics_of(copy, 0);
    const std::optional<VerticalMetrics> interface = metrics_of(interface_bytes(bahnschrift::found()), 0);
    float scale = 1.0F;
    if (own && interface) {
      const float own_line = own->ascent + own->descent + own->line_gap;
      const float interface_line = interface->ascent + interface->descent + interface->line_gap;
      if (own_line > 0.0F && interface_line > 0.0F) {
        scale = std::clamp(interface_line / own_line, kMinBattleScale, kMaxBattleScale);
      }
    }
    zarn_gui::FontData face{.bytes = std::move(copy), .index = 0};
    face.tweak = zarn_gui::FontTweak{.scale = scale, .y_offset_factor = centring_offset(own)};
    ctx.memory().insert(battle_font_id(),
                        BattleFont{std::move(bytes), std::make_shared<const zarn_gui::FontData>(std::move(face))});
  }
  install_fonts(ctx);
  ctx.request_repaint();
  return true;
}

bool install_compact(zarn_gui::Context& ctx) {
  const bool bahnschrift = install_fonts(ctx);
  follow_language(ctx);
  // The base style names "zarn-strong" and "zarn-display", whatever look the caller is in.
  struct Flags {
    uint8_t look = LOOK;
    uint8_t hud_font = HUD_FONT;
    ~Flags() {
      LOOK = look;
      HUD_FONT = hud_font;
    }
  } const kept;
  LOOK = 0;
  HUD_FONT = 0;
  zarn_gui::Style style = *ctx.style();
  style.visuals = visuals_of(Palette::MODERN);
  roomy(style);
  style.animation_time = kCompactAnimationSeconds;
  compact(style);
  ctx.set_style(std::make_shared<const zarn_gui::Style>(std::move(style)));
  return bahnschrift;
}

}  // namespace zarn_ui::theme
