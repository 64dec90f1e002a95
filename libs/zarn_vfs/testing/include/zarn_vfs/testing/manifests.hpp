// Test helper: sample mod manifests that exercise every field and the texts that need escaping,
// shared by the manifest tests, the independent-reader check and the fuzz seeds.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zarn_vfs/mods.hpp"

namespace zarn_vfs::testing {

// A manifest with every field set, with quotes, backslashes, control characters and non-ASCII
// letters in its texts, keys that need quoting and a side that sets nothing.
mods::ModManifest full_manifest();

// Named samples: the full one, a minimal one, and ones with only a part of the theme set.
std::vector<std::pair<std::string, mods::ModManifest>> sample_manifests();

}  // namespace zarn_vfs::testing
