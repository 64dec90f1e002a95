// The TOML library as the project includes it. Parse through `zarn_toml::parse` (parse.hpp), never
// through `toml::parse` directly: it refuses input that trips the library and returns errors as values.
#pragma once

#include <toml++/toml.h>
