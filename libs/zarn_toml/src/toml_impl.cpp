// The TOML library's implementation, compiled once for the whole project with the settings that
// zarn_toml publishes (no exceptions: parsing returns a result that holds the value or the error).
//
// The parser's internal consistency checks are turned off here, in every build: on some malformed
// documents they fail where the parser would otherwise report an ordinary syntax error (a table
// header starting with "{", for one), and in optimised clang builds they become assumptions whose
// failure is undefined behaviour. Without them the parser takes its own error paths; the fuzz
// target of the settings file keeps it honest under AddressSanitizer.
#define TOML_IMPLEMENTATION
#define TOML_ASSERT(expr) static_assert(true)
#include <toml++/impl/preprocessor.h>
#undef TOML_ASSERT_ASSUME
#define TOML_ASSERT_ASSUME(expr) static_assert(true)
#include "zarn_toml/toml.hpp"
