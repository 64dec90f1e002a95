#include "zarn_ui/loading.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "zarn_gui/accessibility.hpp"
#include "zarn_gui/id.hpp"
#include "zarn_gui/shapes.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/glyphs.hpp"
#include "zarn_ui/grime.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/motion.hpp"
#include "zarn_ui/points.hpp"
#include "zarn_ui/progress.hpp"
#include "zarn_ui/seasonal.hpp"
#include "zarn_ui/small_widgets.hpp"

namespace zarn_ui::loading {
namespace {

using zarn_gui::Color32;
using zarn_gui::Galley;
using zarn_gui::Painter;
using zarn_gui::Rect;
using zarn_gui::Shape;
using zarn_gui::Vec2;
using GalleyPtr = std::shared_ptr<const Galley>;

constexpr float kPi = std::numbers::pi_v<float>;

struct NoteTable {
  std::string_view header;
  Color32 colour;
  std::span<const std::string_view> notes;
};

constexpr std::array<std::string_view, 8> kStanding{
    "Keep your metal and energy incomes above what you spend: building slows down for everything when a store runs dry.",
    "Radar towers show enemy units long before they come into sight: build one early.",
    "Guarding a factory with a constructor adds its build power to the factory's production.",
    "Wrecks can be resurrected by resurrection kbots, or reclaimed for most of their metal.",
    "Wind generators pay off on windy maps: the skirmish page shows each map's wind range.",
    "Anti-air matters: bombers can wreck an undefended economy in one pass.",
    "An advanced factory needs a lot of metal: build it once your extractors and power can feed it.",
    "Metal makers turn spare energy into metal, and stop when your energy runs dry."};
constexpr std::array<std::string_view, 9> kChristmas{
    "Santa's sleigh is not a transport. Load your presents into an Atlas instead.",
    "The D-gun does not gift-wrap. Take it up with your Commander.",
    "A Fusion Reactor keeps the fairy lights on all winter. Just never build one next to the tree.",
    "Snow falls on the Arm and the Core alike. So do Grendmaul shells.",
    "Coal in your stocking? Reclaim it. Metal is metal.",
    "Peewees sing terrible carols, but they never miss a patrol.",
    "Stockings full of metal, storage full of energy: a Commander's perfect Christmas morning.",
    "Silent night, holy night: keep a radar tower running, just in case.",
    "Snowball fights are fun until somebody brings a Zirivev."};
constexpr std::array<std::string_view, 8> kNewYear{
    "New Year's resolution: build more metal extractors. This year, keep it.",
    "Fireworks are pretty, but a nuclear silo's are louder. Celebrate responsibly.",
    "Count down from ten, then count your units. The second count matters more.",
    "Out with the old Commander? You only get one. Look after it all year.",
    "Start the year with a bang: the Core recommends the Doomsday Machine, the Arm recommends anything else.",
    "Fireworks at midnight, artillery at dawn: a Commander's New Year.",
    "Raise a glass of coolant to the units lost last year, then build more of them.",
    "Midnight is the perfect time for a sneak attack. So is every other time."};
constexpr std::array<std::string_view, 10> kHalloween{
    "Trick or treat? The Core always picks the D-gun.",
    "A self-destructing Zirivev is a better jump scare than any ghost.",
    "Wrecks rise from the dead with a Necro. Spooky, and very economical.",
    "Blips vanishing off your radar? Not ghosts, just jammers. Probably.",
    "Carve your pumpkins before the Grendmaul does.",
    "Never split the party. Especially when the party is twelve Peewees.",
    "Fog of war too tame? Set the line of sight to True and let the hills hide what lurks behind them. If you dare.",
    "No Commander has ever come back from the dead. Keep yours alive.",
    "Bats do not show up on radar. Neither do Vamps.",
    "The scariest sound in the dark is your energy running out."};

const NoteTable kStandingTable{"FIELD NOTES", {216, 180, 86, 255}, kStanding};
const std::array<NoteTable, 3> kSeasonTables{NoteTable{"FESTIVE FIELD NOTES", {232, 96, 84, 255}, kChristmas},
                                             NoteTable{"NEW YEAR FIELD NOTES", {228, 197, 128, 255}, kNewYear},
                                             NoteTable{"SPOOKY FIELD NOTES", {240, 134, 40, 255}, kHalloween}};

float smoothstep(float x) { return x * x * (3.0F - 2.0F * x); }
float clamp01(float x) { return std::clamp(x, 0.0F, 1.0F); }
float ease_out(float x) {
  const float r = 1.0F - clamp01(x);
  return 1.0F - r * r * r;
}

// A copy of `p` at opacity × factor: a factor that is not finite leaves it unchanged.
Painter faded(const Painter& p, float factor) {
  return std::isfinite(factor) ? p.multiplied_opacity(clamp01(factor)) : p;
}

// Each byte × k, rounded, capped at 255.
Color32 scaled(Color32 c, float k) {
  const auto by = [k](uint8_t v) {
    return static_cast<uint8_t>(std::min(std::floor(static_cast<float>(v) * k + 0.5F), 255.0F));
  };
  return {by(c.r), by(c.g), by(c.b), by(c.a)};
}

bool flag(zarn_gui::Context& ctx, std::string_view key) {
  return ctx.memory().get<bool>(zarn_gui::Id::of(key)).value_or(false);
}

// The screen rectangle, when it is finite and not empty.
std::optional<Rect> screen_of(zarn_gui::Context& ctx) {
  const Rect r = ctx.screen_rect();
  for (const float v : {r.min.x, r.min.y, r.max.x, r.max.y}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  if (!(r.width() > 0.0F) || !(r.height() > 0.0F)) return std::nullopt;
  return r;
}

struct Frame {
  float s, inset, pipe, rim, band;
  Rect frame;
};

Frame frame_of(Rect screen) {
  Frame f{};
  f.s = screen_scale(screen.width(), screen.height());
  f.inset = std::max(10.0F * f.s, 4.0F);
  f.pipe = std::max(5.0F * f.s, 3.0F);
  f.rim = std::max(1.1F * f.pipe, 3.0F);
  f.band = 0.5F * f.pipe + f.rim;
  f.frame = screen.expand(-f.inset);
  return f;
}

float height_of(const GalleyPtr& g) { return g ? g->size().y : 0.0F; }
float width_of(const GalleyPtr& g) { return g ? g->size().x : 0.0F; }

// The part of the hexagon at or above the line y = level, as a convex polygon.
std::vector<Vec2> above(const std::array<Vec2, 6>& hex, float level) {
  std::vector<Vec2> out;
  for (size_t i = 0; i < 6; ++i) {
    const Vec2 a = hex[i];
    const Vec2 b = hex[(i + 1) % 6];
    if (a.y <= level) out.push_back(a);
    if ((a.y < level && b.y > level) || (a.y > level && b.y < level)) {
      const float k = (level - a.y) / (b.y - a.y);
      out.push_back({a.x + (b.x - a.x) * k, level});
    }
  }
  return out;
}

void line(Painter& p, Vec2 a, Vec2 b, float w, Color32 c) { p.line_segment(a, b, {w, c}); }

// The emblem with its rings, ticks, arcs, lathes and build cycle.
void emblem_art(zarn_gui::Context& ctx, Painter& faded_painter, const LoadingScreen& screen, float s, float cx,
                float y0, float t, bool calm) {
  const float appear = calm ? 1.0F : ease_out(t / 0.42F);
  Painter p = faded(faded_painter, appear);
  const float cy = y0 + 88.0F * s;
  const float k = s * (0.92F + 0.08F * appear);
  widgets::soft_glow(p, {29, 22, 10, 34}, cx, cy, 8.0F * s, 150.0F * s);
  p.add(Shape{zarn_gui::CircleShape{{cx, cy}, 84.0F * k, {}, {7.0F * k, {0, 0, 0, 120}}}});
  p.add(Shape{zarn_gui::CircleShape{{cx, cy}, 87.5F * k, {}, {1.0F, {34, 28, 13, 40}}}});
  const float base = 2.0F * kPi * std::fmod(t, 60.0F) / 60.0F;
  for (int i = 0; i < 72; ++i) {
    const float a = base + 2.0F * kPi * static_cast<float>(i) / 72.0F;
    const Vec2 d{std::cos(a), std::sin(a)};
    const bool major = i % 6 == 0;
    const float r0 = 84.0F * k - (major ? 3.5F : 2.0F) * k;
    const float r1 = 84.0F * k + (major ? 3.0F : 1.5F) * k;
    line(p, {cx + r0 * d.x, cy + r0 * d.y}, {cx + r1 * d.x, cy + r1 * d.y},
         major ? 1.6F * std::max(k, 0.7F) : std::max(k, 0.7F), major ? Color32{151, 125, 64, 170} : Color32{44, 41, 35, 70});
  }
  if (1.4F * k > 0.0F) {
    const float phi = 2.0F * kPi * std::fmod(t, 16.0F) / 16.0F;
    const auto arc = [&](float radius, float start, float span, Color32 c) {
      p.add(Shape{zarn_gui::PathShape{points::arc_points(0, points::kArcSteps, start, span, {cx, cy}, radius), false,
                                      {}, {1.4F * k, c}}});
    };
    arc(76.0F * k, -kPi / 2.0F - phi, 0.62F, {144, 120, 57, 170});
    arc(92.0F * k, -kPi / 2.0F + 0.6F * phi, 0.2F, {68, 56, 27, 80});
  }
  const float side = 116.0F * s;
  const Rect emblem{{cx - side / 2.0F, cy - side / 2.0F}, {cx + side / 2.0F, cy + side / 2.0F}};
  widgets::paint_emblem(p, ctx, emblem);
  const float cycle = std::fmod(t, 5.2F);
  const bool building = !calm && cycle < 3.0F;
  const float big_r = 84.0F * s;
  const Vec2 left{cx - 0.966F * big_r, cy + 0.259F * big_r};
  const Vec2 right{cx + 0.966F * big_r, cy + 0.259F * big_r};
  nano_lathe(p, true, left.x, left.y, s, building ? 1.0F : 0.35F, t);
  nano_lathe(p, false, right.x, right.y, s, building ? 1.0F : 0.35F, t);
  if (!calm) {
    const float z = 0.496F * side;
    const std::array<Vec2, 6> hex{Vec2{cx, cy - z}, Vec2{cx + 0.866F * z, cy - 0.5F * z},
                                  Vec2{cx + 0.866F * z, cy + 0.5F * z}, Vec2{cx, cy + z},
                                  Vec2{cx - 0.866F * z, cy + 0.5F * z}, Vec2{cx - 0.866F * z, cy - 0.5F * z}};
    float level = cy + z;
    float f = 0.0F;
    if (cycle < 3.0F) {
      level = (cy + z) + ((cy - z) - (cy + z)) * smoothstep(cycle / 3.0F);
      f = 1.0F;
    } else if (cycle < 4.5F) {
      level = cy - z;
    } else {
      f = clamp01((cycle - 4.5F) / 0.7F);
    }
    const std::vector<Vec2> shade = above(hex, level);
    if (f > 0.0F && shade.size() >= 3) {
      p.add(Shape{zarn_gui::PathShape{shade, true,
                                      {0, 0, 0, static_cast<uint8_t>(std::min(std::floor(150.0F * f), 255.0F))}, {}}});
      const Color32 edge = scaled({120, 236, 98, 255}, 0.55F * f);
      for (size_t i = 0; i < shade.size(); ++i) {
        const Vec2 a = shade[i];
        const Vec2 b = shade[(i + 1) % shade.size()];
        if (std::abs(a.y - level) <= 0.5F && std::abs(b.y - level) <= 0.5F) continue;
        line(p, a, b, 1.2F * s, edge);
      }
    }
    if (building) {
      const auto half = [&](float y) {
        const float dy = std::abs(y - cy);
        return std::max(dy <= 0.5F * z ? 0.866F * z : (z - dy) * 1.732F, 0.0F);
      };
      const float hw = half(level);
      if (2.0F * hw > 1.0F) {
        const float hw2 = half(std::min(level + 14.0F * s, cy + z));
        auto mesh = std::make_shared<zarn_gui::Mesh>();
        mesh->vertices = {{{cx - hw, level}, {}, {43, 85, 35, 92}},
                          {{cx + hw, level}, {}, {43, 85, 35, 92}},
                          {{cx + hw2, level + 14.0F * s}, {}, Color32::transparent()},
                          {{cx - hw2, level + 14.0F * s}, {}, Color32::transparent()}};
        mesh->indices = {0, 1, 2, 0, 2, 3};
        p.add(Shape{zarn_gui::MeshShape{std::move(mesh)}});
        line(p, {cx - hw, level}, {cx + hw, level}, 1.8F * s, {196, 255, 176, 255});
        for (int l = 0; l < 2; ++l) {
          const Vec2 lathe = l == 0 ? left : right;
          const Vec2 nozzle{lathe.x + (l == 0 ? 12.0F : -12.0F) * s, lathe.y - 6.0F * s};
          const Vec2 target{l == 0 ? cx - hw + 3.0F * s : cx + hw - 3.0F * s, level};
          line(p, nozzle, target, 6.0F * s, {12, 24, 10, 26});
          line(p, nozzle, target, 2.6F * s, {36, 71, 29, 77});
          line(p, nozzle, target, s, {175, 217, 162, 217});
          for (int j = 0; j < 6; ++j) {
            const float v = 1.9F * t + 0.37F * static_cast<float>(l) + static_cast<float>(j) / 6.0F;
            const float u = v - std::floor(v);
            const float c = (1.0F - 0.5F * u) * 0.75F;
            p.circle_filled({nozzle.x + (target.x - nozzle.x) * u, nozzle.y + (target.y - nozzle.y) * u},
                            s * ((1.0F - u) * 0.6F + 1.3F), scaled({220, 255, 205, 255}, c));
          }
          for (int i = 0; i < 7; ++i) {
            const auto m = static_cast<uint32_t>(31 * l + 7 * i);
            const float v = seasonal::hash01(m) + 2.3F * t;
            const float u = v - std::floor(v);
            const float d = s * (16.0F * seasonal::hash01(m + 2U) + 12.0F);
            const float a = (seasonal::hash01(m + 1U) - 0.5F) * 2.6F - kPi / 2.0F;
            const float c = 0.9F * (1.0F - u);
            p.circle_filled({target.x + u * d * std::cos(a), target.y + u * d * std::sin(a) + 26.0F * s * u * u},
                            s * (c + 0.8F), scaled({255, 226, 150, 255}, c));
          }
        }
      }
    }
  }
  if (screen.season) seasonal::logo(ctx, p, emblem);
}

void bolt(Painter& p, Vec2 c, float r) {
  p.circle_filled({c.x + 0.6F, c.y + 0.9F}, r, {0, 0, 0, 150});
  p.add(Shape{zarn_gui::CircleShape{c, r, {128, 126, 118, 255}, {1.0F, {16, 15, 13, 255}}}});
  p.circle_filled({c.x - 0.28F * r, c.y - 0.3F * r}, 0.45F * r, {171, 170, 163, 204});
  line(p, {c.x - 0.62F * r, c.y + 0.24F * r}, {c.x + 0.62F * r, c.y - 0.24F * r}, 1.0F, {58, 56, 51, 255});
}

}  // namespace

float screen_scale(float w, float h) { return std::clamp(std::min(h / 720.0F, w / 960.0F), 0.45F, 1.3F); }

void LoadingScreen::set_picture(zarn_gui::TextureRegistry& textures, std::optional<zarn_gui::TextureId> next) {
  if (picture && picture != next) textures.free(*picture);
  picture = next;
}

std::shared_ptr<const Galley> centered(zarn_gui::Context& ctx, std::string_view text, const zarn_gui::FontId& font,
                                       Color32 colour, float width) {
  zarn_gui::LayoutJob job =
      zarn_gui::LayoutJob::simple(std::string(text), {font.family, font.size, 0.0F, colour}, width);
  job.halign = zarn_gui::HAlign::Center;
  return ctx.fonts().layout(std::move(job));
}

void paint_centred(Painter& painter, const std::shared_ptr<const Galley>& text, float cx, float y) {
  if (!text) return;
  painter.galley({std::round(cx - text->size().x / 2.0F), std::round(y)}, text);
}

void nano_lathe(Painter& p, bool faces_right, float x, float y, float c, float intensity, double clock) {
  const float e = faces_right ? 1.0F : -1.0F;
  p.add(metal::joint_plated({150, 148, 140, 255}, {78, 76, 70, 255}, x - 4.0F * e * c, y + 2.0F * c, 11.0F * c));
  const Vec2 nozzle{x + 12.0F * e * c, y - 6.0F * c};
  line(p, {x + 2.0F * e * c, y - 2.0F * c}, nozzle, 5.5F * c, {16, 15, 13, 255});
  line(p, {x + 2.0F * e * c, y - 2.0F * c}, nozzle, 3.5F * c, {58, 56, 51, 255});
  p.circle_filled({x, y}, 9.0F * c, {16, 15, 13, 255});
  p.circle_filled({x, y}, 7.6F * c, {58, 56, 51, 255});
  p.circle_filled({x - 2.0F * c, y - 2.4F * c}, 4.0F * c, {90, 88, 83, 179});
  p.add(Shape{zarn_gui::CircleShape{{x, y}, 7.6F * c, {}, {1.6F * c, {190, 150, 70, 255}}}});
  const float pulse =
      0.82F + 0.18F * intensity * static_cast<float>(std::sin(2.0 * std::numbers::pi * clock / 1.6));
  p.circle_filled(nozzle, 5.0F * c * std::max(intensity, 0.5F), scaled({120, 236, 98, 255}, 0.18F * intensity * pulse));
  p.add(metal::faded_lamp({120, 236, 98, 255}, nozzle, 2.4F * c, std::clamp(intensity * pulse, 0.2F, 1.0F), 1.0F));
}

void backdrop(Painter& painter, zarn_gui::Context& ctx, Rect rect, std::optional<zarn_gui::TextureId> picture) {
  const std::optional<zarn_gui::ImageSize> size = picture ? ctx.textures().size(*picture) : std::nullopt;
  if (!size) {
    painter.add(metal::backdrop(ctx, rect, {14, 13, 11, 255}));
    return;
  }
  const float a = static_cast<float>(size->width) / std::max(static_cast<float>(size->height), 1.0F);
  const float b = rect.width() / std::max(rect.height(), 1.0F);
  const float fx = a > b ? b / a : 1.0F;
  const float fy = a > b ? 1.0F : a / b;
  const Rect uv{{(1.0F - fx) / 2.0F, (1.0F - fy) / 2.0F}, {(1.0F + fx) / 2.0F, (1.0F + fy) / 2.0F}};
  painter.rect_filled(rect, {}, {0, 0, 0, 255});
  painter.image(*picture, rect, uv, Color32::white());
  painter.rect_filled(rect, {}, {0, 0, 0, 150});
}

FieldNote field_note(uint8_t season, uint64_t tip_offset, double t) {
  const auto slot = static_cast<uint64_t>(std::max(std::floor(t / 8.0), 0.0));
  if (season >= 3) {
    return {kStandingTable.header, kStandingTable.colour, kStanding[(tip_offset + slot) % kStanding.size()]};
  }
  const uint64_t n = tip_offset + slot / 2;
  if (slot % 2 == 1) return {kStandingTable.header, kStandingTable.colour, kStanding[n % kStanding.size()]};
  const NoteTable& table = kSeasonTables[season];
  return {table.header, table.colour, table.notes[n % table.notes.size()]};
}

std::pair<std::optional<std::pair<std::string, std::string>>, float> crossfade(zarn_gui::Context& ctx,
                                                                              std::string_view status,
                                                                              std::string_view detail, double raw) {
  const zarn_gui::Id key = zarn_gui::Id::of(said::kKey);
  std::pair<std::string, std::string> pair{std::string(status), std::string(detail)};
  std::optional<said::Said> stored = ctx.memory().get<said::Said>(key);
  said::Said next;
  if (!stored) {
    next.now = std::move(pair);
  } else if (stored->now == pair) {
    next = std::move(*stored);
    if (raw < next.since) {
      next.before.reset();
      next.since = -std::numeric_limits<double>::infinity();
    }
  } else {
    next.before = std::move(stored->now);
    next.now = std::move(pair);
    next.since = raw;
  }
  const double x = (raw - next.since) / 0.3;
  const float progress = std::isnan(x) ? 0.0F : static_cast<float>(std::clamp(x, 0.0, 1.0));
  std::optional<std::pair<std::string, std::string>> before = next.before;
  ctx.memory().insert(key, std::move(next));
  return {std::move(before), progress};
}

void curtain(zarn_gui::Context& ctx, std::optional<zarn_gui::TextureId> picture, float coverage) {
  if (!(coverage > 0.0F)) return;
  const std::optional<Rect> screen = screen_of(ctx);
  if (!screen) return;
  Painter p = ctx.layer_painter({zarn_gui::Order::Topmost, zarn_gui::Id::of(kCurtainKey).value})
                  .with_clip_rect(*screen)
                  .multiplied_opacity(std::min(coverage, 1.0F));
  const Frame f = frame_of(*screen);
  backdrop(p, ctx, *screen, picture);
  p.add(metal::pipe_frame(f.frame, f.pipe));
}

void LoadingScreen::show_leaving(zarn_gui::Context& ctx, std::string_view status, std::string_view detail,
                                 double clock, float leave) const {
  const std::optional<Rect> screen_rect = screen_of(ctx);
  if (!screen_rect) return;
  const Rect screen = *screen_rect;
  const bool calm = flag(ctx, motion::kReducedKey) || flag(ctx, motion::kStillKey);
  const double raw = std::isfinite(clock) ? std::max(clock, 0.0) : 0.0;
  const float t = calm ? 0.0F : static_cast<float>(raw);
  if (season) seasonal::begin(ctx, *season, reduced_flashes);

  Painter base = ctx.layer_painter({zarn_gui::Order::Foreground, zarn_gui::Id::of(kLayerKey).value})
                     .with_clip_rect(screen);
  const float leaving = std::isnan(leave) ? 0.0F : clamp01(leave);
  Painter fp = faded(base, 1.0F - smoothstep(leaving));

  const float w = screen.width();
  const float h = screen.height();
  const Frame fr = frame_of(screen);
  const float s = fr.s;
  const float content_top = fr.frame.min.y + fr.band;
  const float content_bottom = fr.frame.max.y - fr.band;
  const float cx = screen.center().x;
  const float col = std::clamp(w - 80.0F * s, 1.0F, 660.0F * std::max(s, 1.0F));

  backdrop(base, ctx, screen, picture);
  base.add(metal::pipe_frame(fr.frame, fr.pipe));

  if (season) {
    const float side = std::max((w - col) / 2.0F - 12.0F * s, 0.0F);
    if (side > 0.0F) {
      for (const Rect strip : {Rect{screen.min, {screen.min.x + side, screen.max.y}},
                               Rect{{screen.max.x - side, screen.min.y}, screen.max}}) {
        Painter sp = fp.with_clip_rect(strip);
        seasonal::background(ctx, sp, strip);
      }
    }
    const float x0 = fr.frame.min.x + fr.band + 24.0F * s;
    const float x1 = fr.frame.max.x - fr.band - 24.0F * s;
    seasonal::trim(ctx, fp, x0, x1, content_top - 0.5F * fr.pipe, fr.pipe, 10.0F * s);
    seasonal::trim(ctx, fp, x0, x1, content_bottom - 0.5F * fr.pipe, fr.pipe,
                   std::max(screen.max.y - content_bottom - 0.5F * fr.pipe - 1.0F, 0.0F));
  }

  const std::string_view heading_text = i18n::t(benchmark ? "BENCHMARK" : "LOADING GAME");
  const GalleyPtr heading =
      centered(ctx, heading_text, theme::strong(std::max(11.0F * s, 10.0F)), {226, 222, 182, 255}, col);
  const GalleyPtr title1 = centered(ctx, i18n::t("KALMURRA"), theme::display(36.0F * s), {243, 239, 227, 255}, col);
  const GalleyPtr title2 = centered(ctx, i18n::t("SOLVANE"), theme::display(23.0F * s), {216, 180, 86, 255}, col);
  const zarn_gui::FontId status_font = theme::strong(std::max(20.0F * s, 13.0F));
  const zarn_gui::FontId detail_font{std::max(15.0F * s, 12.0F), "proportional"};
  const Color32 status_colour{216, 211, 196, 255};
  const Color32 detail_colour{158, 153, 138, 255};
  const GalleyPtr status_text = centered(ctx, status, status_font, status_colour, col);
  const GalleyPtr detail_text = centered(ctx, detail, detail_font, detail_colour, col);

  const uint8_t kind = season ? static_cast<uint8_t>(seasonal::frame(ctx).value_or(seasonal::SeasonalFrame{}).season)
                              : uint8_t{3};
  const FieldNote note = field_note(kind, tip_offset, t);
  const GalleyPtr header =
      centered(ctx, i18n::t(note.header), theme::strong(std::max(11.0F * s, 10.0F)), note.colour, col);
  const zarn_gui::FontId note_font{std::max(15.0F * s, 12.0F), "proportional"};
  const std::string_view note_words = i18n::t(note.text);
  const float note_width = std::max(col - 36.0F * s, 1.0F);
  GalleyPtr note_text = centered(ctx, note_words, note_font, status_colour, note_width);
  if (const size_t rows = note_text->rows.size(); rows >= 2) {
    float lo = note_width / static_cast<float>(rows) * 0.8F;
    float hi = note_width;
    for (int i = 0; i < 10; ++i) {
      const float mid = (lo + hi) / 2.0F;
      if (centered(ctx, note_words, note_font, status_colour, mid)->rows.size() <= rows) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    note_text = centered(ctx, note_words, note_font, status_colour, hi + 1.0F);
  }

  const bool art = h >= 360.0F;
  const float pic = art ? 186.0F * s : 0.0F;
  const float titles = art ? height_of(title1) + 4.0F * s + height_of(title2) : 0.0F;
  const float upper = 9.0F * s + 26.0F * s + pic + titles + height_of(status_text) + height_of(detail_text) + 30.0F * s;
  const float notes = 9.0F * s + 12.0F * s + height_of(header) + height_of(note_text) + 14.0F * s;
  const float top_limit = content_top + fr.pipe + fr.rim + 1.0F;
  const float bottom_limit = content_bottom - (fr.pipe + fr.rim + 1.0F) - 10.0F * s;
  const float y0 = top_limit + std::max((bottom_limit - top_limit - upper - 46.0F * s - notes) / 2.0F, 24.0F * s);

  // The heading tag.
  const Vec2 tag{width_of(heading) + 28.0F * s, height_of(heading) + 10.0F * s};
  fp.add(metal::riveted_plate(ctx, {{cx - tag.x / 2.0F, content_top - tag.y / 2.0F},
                                    {cx + tag.x / 2.0F, content_top + tag.y / 2.0F}},
                              {44, 42, 36, 255}, 1.0F));
  paint_centred(fp, heading, cx, content_top - height_of(heading) / 2.0F);

  float y = y0;
  if (art) {
    emblem_art(ctx, fp, *this, s, cx, y0, t, calm);
    y = y0 + 186.0F * s;
    const float appear2 = calm ? 1.0F : ease_out((t - 0.08F) / 0.4F);
    Painter tp = faded(fp, appear2);
    const float offset = 6.0F * s * (1.0F - appear2);
    paint_centred(tp, title1, cx, y + offset);
    y += height_of(title1) + 4.0F * s;
    paint_centred(tp, title2, cx, y + offset);
    y += height_of(title2);
  }

  // The status lines.
  y += 26.0F * s;
  const float status_top = y;
  fp.add(metal::faded_lamp({120, 214, 92, 255}, {cx - width_of(status_text) / 2.0F - 14.0F * s,
                                                 y + height_of(status_text) / 2.0F},
                           4.0F * std::max(s, 0.7F), 1.0F, 1.0F));
  auto [before, x] = crossfade(ctx, status, detail, raw);
  if (calm) x = 1.0F;
  if (before && x < 1.0F) {
    const GalleyPtr old_status = centered(ctx, before->first, status_font, status_colour, col);
    const GalleyPtr old_detail = centered(ctx, before->second, detail_font, detail_colour, col);
    Painter op = faded(fp, 1.0F - smoothstep(clamp01(1.6F * x)));
    const float lift = 7.0F * s * ease_out(x);
    paint_centred(op, old_status, cx, status_top - lift);
    paint_centred(op, old_detail, cx, status_top + height_of(old_status) + 9.0F * s - lift);
  }
  {
    Painter np = faded(fp, smoothstep(clamp01(1.3F * x)));
    const float r = 1.0F - x;
    const float drop = std::isnan(x) ? 7.0F * s : 7.0F * s * r * r * r;
    paint_centred(np, status_text, cx, status_top + drop);
    y = status_top + height_of(status_text) + 9.0F * s;
    paint_centred(np, detail_text, cx, y + drop);
  }
  {
    std::string label(status);
    if (!detail.empty()) label += ": " + std::string(detail);
    zarn_gui::AccessNode node{zarn_gui::Id::of(kStatusKey), zarn_gui::Role::Status, std::move(label), {},
                              Rect{{cx - col / 2.0F, status_top}, {cx + col / 2.0F, y + height_of(detail_text)}},
                              zarn_gui::Live::Polite};
    node.states.atomic = true;
    ctx.add_access_node(std::move(node));
  }

  // The busy rail.
  y += height_of(detail_text) + 24.0F * s;
  const float half_rail = std::min(420.0F * s, col) / 2.0F;
  const float half_height = std::max(14.0F * s, 8.0F) / 2.0F;
  const Rect rail{{cx - half_rail, y - half_height}, {cx + half_rail, y + half_height}};
  progress::paint_at(ctx, fp, rail, false, true, 0.0F, t);
  const float bolt_r = std::max(3.4F * s, 2.0F);
  bolt(fp, {rail.min.x - 9.0F * s, y}, bolt_r);
  bolt(fp, {rail.max.x + 9.0F * s, y}, bolt_r);

  // The field-note plate.
  const float ease = calm ? 1.0F : ease_out((t - 0.16F) / 0.48F);
  Painter pp = faded(fp, ease);
  const float slide = 12.0F * s * (1.0F - ease);
  const float plate_w = std::min(36.0F * s + std::max(width_of(note_text), width_of(header) + 40.0F * s), col);
  const float plate_top = std::min(y0 + upper + 46.0F * s, bottom_limit - notes) + slide;
  const Rect plate{{cx - plate_w / 2.0F, plate_top}, {cx + plate_w / 2.0F, plate_top + notes}};
  pp.add(metal::riveted_plate(ctx, plate, {31, 30, 26, 255}, 0.6F));
  const Rect well = plate.expand(-fr.pipe);
  pp.add(metal::well(well, {0, 0, 0, 70}));
  if (season) seasonal::plate(ctx, pp, plate.min.x, plate.min.y, plate.max.x, s);
  const float q = std::fmod(t, 8.0F);
  const float g = t < 0.4F ? 1.0F : clamp01(std::min(q / 0.4F, (8.0F - q) / 0.4F));
  Painter notep = faded(pp, g);
  const float header_top = plate.min.y + 12.0F * s;
  paint_centred(notep, header, cx, header_top);
  pp.add(metal::faded_lamp(note.colour, {cx - width_of(header) / 2.0F - 11.0F * s, header_top + height_of(header) / 2.0F},
                           3.0F * std::max(s, 0.7F), 0.65F * g + 0.35F, 1.0F));
  paint_centred(notep, note_text, cx, header_top + height_of(header) + 9.0F * s);
  if (!calm) {
    const float bar0 = well.min.x + 3.0F * s;
    const float bar1 = bar0 + (well.max.x - 3.0F * s - bar0) * (q / 8.0F);
    pp.rect_filled({{bar0, well.max.y - 3.0F * s}, {bar1, well.max.y - 2.0F * s}}, {}, scaled(note.colour, 0.42F * g));
  }
  motion::next_frame(ctx, std::chrono::milliseconds(16));
}

}  // namespace zarn_ui::loading
