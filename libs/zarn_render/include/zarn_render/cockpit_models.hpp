// The first-person mode's cockpit models: one binary glTF model per cockpit kind, in a fixed order,
// each either the file of its name from the cockpit folder or the one built into the program. The
// list is made once per process, at first use; any thread may read it afterwards.
//
// The built-in models are placeholders made by our own code (a plain dashboard slab per kind,
// marked as placeholders in their asset record) until the cockpit art is supplied.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zarn_base/bytes.hpp"

namespace zarn_render::cockpit_models {

inline constexpr std::array<std::string_view, 8> kKinds{"vehicle", "walker",  "titan",   "commander",
                                                        "bridge",  "canopy", "gunship", "emplacement"};

struct Model {
  std::string_view kind;
  zarn_base::Bytes bytes;  // a binary glTF model
};

// The cockpit-file lookup: given a file name ("walker.glb") and the built-in bytes of that file,
// the bytes to use.
using CockpitFile = std::function<zarn_base::Bytes(std::string_view file_name, zarn_base::ByteView built_in)>;

// The built-in placeholder model of a kind (a valid binary glTF 2.0 file).
zarn_base::Bytes placeholder(std::string_view kind);

// The eight kinds in order, each with what `cockpit_file` gives for "{kind}.glb".
std::vector<Model> build(const CockpitFile& cockpit_file);

// The process-wide list: built by the first call with its lookup; later calls return it as made.
const std::vector<Model>& models(const CockpitFile& cockpit_file);

// The model bytes of a kind, or none for a kind not in the list.
std::optional<zarn_base::ByteView> find(std::span<const Model> models, std::string_view kind);

}  // namespace zarn_render::cockpit_models
