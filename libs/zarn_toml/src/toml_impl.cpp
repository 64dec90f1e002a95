// The TOML library's implementation, compiled once for the whole project with the settings that
// zarn_toml publishes (no exceptions: parsing returns a result that holds the value or the error).
#define TOML_IMPLEMENTATION
#include "zarn_toml/toml.hpp"
