// The TOML side of a mod's manifest: the tolerant value readers that the manifest reader applies
// to free-form keys (shared with the manifest editor), and the manifest's parts as TOML tables for
// merging into an existing document. Plain functions; any thread.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "zarn_vfs/mods.hpp"

namespace zarn_vfs::mods::manifest {

// A string as written; any other kind of value gives the empty text.
std::string loose_text(const toml::node& value);
// A string gives a list of that one text; an array gives its string elements in order (other
// elements left out); any other kind gives the empty list.
std::vector<std::string> loose_texts(const toml::node& value);
// A table gives its entries whose value is a string; any other kind gives the empty map.
std::map<std::string, std::string> loose_links(const toml::node& value);
// A string gives a list of that one text, an array its elements; each is lower-cased by the full
// Unicode rules. An element that is not a string, or a value of another kind, is an error naming
// `key` and the value's position.
std::expected<std::vector<std::string>, std::string> lower_case_list(const toml::node& value, std::string_view key);

// The manifest and its parts as TOML tables, written by the same rules as `ModManifest::to_toml`
// (keys that may be left out are left out when empty).
toml::table to_table(const ModManifest& manifest);
toml::table to_table(const Media& media);
toml::table to_table(const Theme& theme);
toml::table to_table(const Look& look);
toml::table to_table(const ClassicLook& classic);

}  // namespace zarn_vfs::mods::manifest
