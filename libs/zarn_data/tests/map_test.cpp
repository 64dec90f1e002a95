#include "zarn_data/map.hpp"
#include <gtest/gtest.h>
TEST(MapInfo, Placeholder) { EXPECT_EQ(zarn_data::map::blurb(" a  b "), "a b"); }
