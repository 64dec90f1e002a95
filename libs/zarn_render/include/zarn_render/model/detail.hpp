// Detail preparation: what the kit parts need of a built model, piece by piece: the flat faces of
// the whole model they may stand against, small plain-grey faces repainted with a textured
// neighbour's paint, and each face's kit input; then the kits themselves, rounded when asked. The
// kits feed the model's detail variant only. Pure functions of their arguments: the model build
// calls them on its own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model/face_assembly.hpp"
#include "zarn_render/model/kit/build.hpp"
#include "zarn_render/model/smooth.hpp"

namespace zarn_render::model {

// One piece as the build leaves it: its faces (vertices as appended to the library), their paint,
// their open edges and the drawn primitive each was made from.
struct Prepared {
  std::vector<smooth::SourceFace> faces;
  std::vector<FacePaint> paints;
  std::vector<std::vector<bool>> open;
  std::vector<std::optional<std::size_t>> origins;
};

// A face's vertices remade with a donor face's paint, and the paint it then carries.
struct Repaint {
  std::vector<ModelVertex> vertices;
  FacePaint paint;
};

// Per face of the piece: the repaint of a small plain-grey face by the first textured neighbour of
// classic paint sharing an edge with it and of at least two thirds its area; none for the others.
std::vector<std::optional<Repaint>> paint_plain_greys(const Prepared& piece);

struct Detail {
  std::vector<kit::Kit> kits;  // one per piece
  UnitStats totals;            // the plates, bolts, wheels and rounding they made (no triangle counts)
};

// A function that rounds a kit in place, reporting the triangles added and the largest push.
using Rounder = std::pair<std::size_t, float> (*)(kit::Kit& kit);

// The kits of every piece (`offsets`: the pieces' rest offsets), sharing one budget of bolts and
// wheels; each kit rounded by `round` when given.
Detail prepare_detail(std::span<const Prepared> pieces, std::span<const glm::vec3> offsets,
                      const TextureView& textures, Rounder round);

// Rounds a kit with the rounding stage.
std::pair<std::size_t, float> round_kit(kit::Kit& kit);

}  // namespace zarn_render::model
