#include "zarn_ui/faction.hpp"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "zarn_gui/shapes.hpp"

namespace zarn_ui::faction {
namespace {

using zarn_gui::Vec2;

struct Unit {
  Vec2 centre;
  float u;
  std::vector<Vec2> points(std::initializer_list<Vec2> xy) const {
    std::vector<Vec2> out;
    out.reserve(xy.size());
    for (const Vec2 p : xy) out.push_back({centre.x + p.x * u, centre.y + p.y * u});
    return out;
  }
};

void filled(zarn_gui::Painter& painter, std::vector<Vec2> points) {
  painter.add(zarn_gui::Shape{zarn_gui::PathShape{std::move(points), true, kEmblemColour, {}}});
}

}  // namespace

void paint(zarn_gui::Painter& painter, zarn_gui::Rect rect, bool core) {
  const Unit at{rect.center(), std::min(rect.width(), rect.height()) / 14.0F};
  if (core) {
    filled(painter, at.points({{-0.5F, -5.2F}, {-2.7F, -4.4F}, {-4.0F, -2.7F}, {-4.2F, -1.4F}}));
    filled(painter, at.points({{0.0F, -4.0F}, {-5.0F, 0.1F}, {-3.4F, 1.7F}, {0.0F, -1.6F}}));
    filled(painter, at.points({{-5.0F, 0.1F}, {-3.4F, 1.7F}, {-3.7F, 6.1F}}));
    filled(painter, at.points({{0.5F, -5.2F}, {2.7F, -4.4F}, {4.0F, -2.7F}, {4.2F, -1.4F}}));
    filled(painter, at.points({{0.0F, -4.0F}, {5.0F, 0.1F}, {3.4F, 1.7F}, {0.0F, -1.6F}}));
    filled(painter, at.points({{5.0F, 0.1F}, {3.4F, 1.7F}, {3.7F, 6.1F}}));
    filled(painter, at.points({{0.0F, -0.7F}, {2.7F, 1.8F}, {0.0F, 2.6F}, {-2.7F, 1.8F}}));
    return;
  }
  filled(painter, at.points({{0.0F, -2.5F}, {1.8F, 0.0F}, {0.0F, 2.5F}, {-1.8F, 0.0F}}));
  const float width = 1.05F * at.u;
  if (!(width > 0.0F)) return;
  const zarn_gui::Stroke outline{width, kEmblemColour};
  for (auto triangle : {at.points({{-0.7F, -4.2F}, {-3.1F, -1.0F}, {-5.5F, -1.0F}}),
                        at.points({{-5.5F, 1.0F}, {-3.1F, 1.0F}, {0.0F, 5.1F}}),
                        at.points({{0.7F, -4.2F}, {3.1F, -1.0F}, {5.5F, -1.0F}}),
                        at.points({{5.5F, 1.0F}, {3.1F, 1.0F}, {0.0F, 5.1F}})}) {
    painter.add(zarn_gui::Shape{zarn_gui::PathShape{std::move(triangle), true, zarn_gui::Color32::transparent(), outline}});
  }
}

}  // namespace zarn_ui::faction
