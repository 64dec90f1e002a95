// Far models: a surfaced model paired with the simpler model drawn in its place from afar.
#pragma once

#include "zarn_render/model/library.hpp"

namespace zarn_render::model {

// The role byte of a model in `ModelLibrary::kinds`.
inline constexpr std::uint8_t kNoFarRole = 0;
inline constexpr std::uint8_t kHasFarModel = 1;
inline constexpr std::uint8_t kIsFarModel = 2;

// Pairs `near` with `far` when both exist, differ, and have the same pieces in order: the same names
// (letter case aside) and the same parents. Records the far model of the near one and marks their
// roles; otherwise false and the library is unchanged.
bool set_far(ModelLibrary& library, ModelId near, ModelId far);

}  // namespace zarn_render::model
