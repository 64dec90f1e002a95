// The progress rail of both programs, drawn as a construction site: a dark trough with a faint truss
// where gold plating is laid cell by cell up to the progress, with a glowing front, a beam of motes
// and sparks; without a fraction, a busy rail of sliding hazard stripes and a shuttling plated
// section. Stateless: every drawing follows from the rectangle, the modes, the fraction and the
// clock; a moving rail asks for its next frame after 33 ms. Interface thread.
#pragma once

#include <cstdint>

#include "zarn_gui/context.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"

namespace zarn_ui::progress {

// The rail's hash of a 32-bit seed, in 0..1.
float h16(uint32_t x);

// One rail's geometry while it is drawn.
struct Rail {
  zarn_gui::Rect rect;  // the working area
  float cell = 0.0F;    // one plating cell, two truss panels
  bool tall = false;    // at least 7 points high

  static Rail of(zarn_gui::Rect working);

  void busy(zarn_gui::Painter& p, bool moving, double phase) const;
  void build(zarn_gui::Painter& p, bool animated, bool moving, float f, double phase) const;
  void front(zarn_gui::Painter& p, float x, float b) const;
  void truss(zarn_gui::Painter& p, float x0, float x1, float c) const;
  void plating(zarn_gui::Painter& p, float x0, float x1, float a) const;
  void beam(zarn_gui::Painter& p, float x, double phase) const;
  void sparks(zarn_gui::Painter& p, float x, double phase) const;
};

// Draws the rail in `rect` with an explicit painter and clock; whether it moved (and asked for a frame).
bool paint_at(zarn_gui::Context& ctx, zarn_gui::Painter& painter, zarn_gui::Rect rect, bool fraction_given,
              bool animated, float fraction, double clock);
// Draws the rail in `rect` of the region with its painter and the toolkit's input time.
bool paint(zarn_gui::Region& region, zarn_gui::Rect rect, bool fraction_given, bool animated, float fraction);

}  // namespace zarn_ui::progress
