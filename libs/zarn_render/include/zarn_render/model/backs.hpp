// Backs for one-sided faces: the whole model is looked at from 60 directions, and every face and
// cap seen from behind gets a back, a copy with the opposite winding. The 60 views are spread over
// the task pool; the result does not depend on how they were spread.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zarn_render/model/caps/mend.hpp"
#include "zarn_render/model/halves.hpp"
#include "zarn_render/model/piece_views.hpp"

namespace zarn_render::model::halves {

// What a sight triangle belongs to: a piece's face (index in its polygons) or cap.
struct Of {
  enum class Kind : std::uint8_t { Face, Cap };
  Kind kind = Kind::Face;
  std::size_t piece = 0;
  std::size_t index = 0;
  friend auto operator<=>(const Of&, const Of&) = default;
};

enum class Spread : std::uint8_t { Pool, OneThread };

// Adds back faces (and a verdict with outcome 2) to the pieces' halves and back caps to their
// mending results. `pieces[i].polygons` hold the piece's own polygons followed by its halves'
// faces. Pieces beyond the shortest list are not looked at.
void give_backs(std::span<const PiecePolygons> pieces, std::span<caps::Mending> mendings, std::span<Halves> halves,
                Spread spread = Spread::Pool);

}  // namespace zarn_render::model::halves
