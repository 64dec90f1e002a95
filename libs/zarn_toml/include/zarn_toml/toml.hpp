// The TOML library as every library of the project includes it. Parsing never throws: `toml::parse`
// returns a `toml::parse_result` that holds either the table or the error with its position.
#pragma once

#if !defined(TOML_EXCEPTIONS) || TOML_EXCEPTIONS || !defined(TOML_HEADER_ONLY) || TOML_HEADER_ONLY
#error "link zarn_toml: it sets TOML_EXCEPTIONS=0 and TOML_HEADER_ONLY=0 for the whole project"
#endif

#include <toml++/toml.h>
