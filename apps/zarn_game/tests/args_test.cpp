#include <gtest/gtest.h>

#include "zarn_game/args.hpp"

namespace zarn_solvane {
namespace {

TEST(Args, Placeholder) { EXPECT_TRUE(parse_args({}).has_value()); }

}  // namespace
}  // namespace zarn_solvane
